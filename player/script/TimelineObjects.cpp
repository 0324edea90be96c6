#include "player/script/TimelineObjects.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/BitmapContent.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "movie/display/TimelineRegistry.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/URLRequestQueue.h"
#include "player/library/net/NetStreamPlayback.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/TextFieldImages.h"
#include "player/security/SecurityContext.h"
#include "player/view/ViewHardwareSurfaces.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <algorithm>
#include <unordered_set>

namespace player {

using api::display::ApiClass;
using api::display::DisplayNodes;
using api::display::Field;
using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

// Placement metadata is written in the third object encoding.
constexpr uint32_t kObjectEncoding = 3;

void walkInDisplayOrder(
    movie::SObject* node, const std::unordered_set<const movie::SObject*>& wanted, std::vector<movie::SObject*>& found)
{
    if (wanted.count(node))
        found.push_back(node);
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
        walkInDisplayOrder(child, wanted, found);
}

// The node whose timeline it is: a sprite's, or a movie's root.
bool ownsTimeline(const movie::SObject& node)
{
    const movie::ScriptThread* timeline = node.thread();
    return timeline && timeline->rootObject() == static_cast<const movie::DisplayNode*>(&node);
}

} // namespace

// A placed object's transform values follow its node: the timeline moves the node, and the
// getters read the fields.
void TimelineObjects::followNode(ScriptObject* object, movie::SObject& node)
{
    api::display::EventSystem& events = m_core.events();
    events.setField(object, Field::DisplayRotation, m_core.doubleToAtom(node.rotation()));
    events.setField(object, Field::DisplayScaleX, m_core.doubleToAtom(node.scaleX() / 100));
    events.setField(object, Field::DisplayScaleY, m_core.doubleToAtom(node.scaleY() / 100));
    events.setField(object, Field::DisplayAlpha, m_core.doubleToAtom(movie::DisplayProperties::getAlpha(node) / 100));
}

TimelineObjects::TimelineObjects(PlayerAvmCore& core, movie::DisplayPlayer& display)
    : m_core(core)
    , m_display(display)
{
    m_display.setHost(this);
}

TimelineObjects::~TimelineObjects()
{
    if (&m_display.host() == this)
        m_display.setHost(nullptr);
}

bool TimelineObjects::isTerminating() const
{
    return m_core.corePlayer().isTerminating();
}

void TimelineObjects::setTerminating()
{
    m_core.corePlayer().setTerminating();
}

void TimelineObjects::createDisplayObject(movie::SObject& node)
{
    m_constructions.push_back(m_display.shared(&node));
}

std::vector<std::shared_ptr<movie::SObject>> TimelineObjects::inDisplayOrder(
    std::vector<std::shared_ptr<movie::SObject>> queued)
{
    std::unordered_set<const movie::SObject*> wanted;
    for (const std::shared_ptr<movie::SObject>& node : queued) {
        if (node)
            wanted.insert(node.get());
    }
    std::vector<movie::SObject*> found;
    walkInDisplayOrder(m_display.mainDisplayList().root(), wanted, found);
    std::vector<std::shared_ptr<movie::SObject>> ordered;
    for (movie::SObject* node : found)
        ordered.push_back(m_display.shared(node));
    for (const std::shared_ptr<movie::SObject>& node : queued) {
        if (node && std::find(found.begin(), found.end(), node.get()) == found.end())
            ordered.push_back(node);
    }
    return ordered;
}

void TimelineObjects::constructQueued()
{
    std::vector<std::shared_ptr<movie::SObject>> batch;
    // Nodes placed by a constructor join this pass, after the nodes already ordered.
    for (size_t i = 0; !isTerminating(); ++i) {
        if (i == batch.size()) {
            if (m_constructions.empty())
                break;
            std::vector<std::shared_ptr<movie::SObject>> more = inDisplayOrder(std::move(m_constructions));
            m_constructions.clear();
            batch.insert(batch.end(), more.begin(), more.end());
        }
        construct(*batch[i]);
    }
}

ScriptObject* TimelineObjects::makeObject(movie::SObject& node)
{
    api::display::EventSystem& events = m_core.events();
    DisplayNodes& nodes = events.displayNodes();
    std::string name;
    pondrak::ClassClosure* cls = m_core.timelineClass(node, &name);
    if (!cls)
        return nullptr;
    pondrak::String* className = m_core.internStringLatin1(name.c_str());
    // A movie's main timeline stands for a Sprite: another class stops the player.
    pondrak::ClassClosure* sprite = events.apiClass(ApiClass::Sprite);
    if (node.character()->type == movie::CharacterType::TimelineRoot && sprite
        && !cls->instanceTraits()->isSubtypeOf(sprite->instanceTraits())) {
        setTerminating();
        m_core.runNative(
            [&] { m_core.throwFormattedError(pondrak::BuiltinClassId::TypeError, player::kNotASpriteError, { className }); });
        return nullptr;
    }
    pondrak::embed::Report made = m_core.runNative([&] {
        // The stage comes first: a movie's root joins it.
        m_core.stage();
        nodes.setNodeUnderConstruction(&node);
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom object = cls->construct(0, argv);
        nodes.setNodeUnderConstruction(nullptr);
        auto* constructed = static_cast<ScriptObject*>(pondrak::atomPointer(object));
        if (!events.isInstanceOf(constructed, ApiClass::DisplayObject))
            m_core.throwFormattedError(pondrak::BuiltinClassId::TypeError, player::kNotADisplayObjectError, { className });
    });
    nodes.setNodeUnderConstruction(nullptr);
    if (!made.completed())
        nodes.unbind(&node);
    ScriptObject* object = DisplayNodes::objectOf(&node);
    if (!object)
        return nullptr;
    followNode(object, node);
    // Metadata that cannot be decoded is reported; the object stays.
    if (!node.placementMetaData().empty())
        m_core.runNative([&] { decodeMetaData(object, node); });
    if (node.character()->type == movie::CharacterType::Bitmap && events.isInstanceOf(object, ApiClass::Bitmap))
        giveBitmapData(object, node);
    return object;
}

// A placed bitmap shows a BitmapData of its character's pixels, made when it is placed; a
// character whose header cannot be read leaves it without one. The pixels stay pending (the
// tag undecoded) until the bitmap is first drawn or an operation needs them.
void TimelineObjects::giveBitmapData(ScriptObject* bitmap, movie::SObject& node)
{
    std::shared_ptr<glimt::bitmap::SBitmapCore> pixels = m_display.bitmaps().headerFor(*node.character());
    if (!pixels)
        return;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        pondrak::ClassClosure* cls = events.apiClass(ApiClass::BitmapData);
        // Made as the smallest bitmap, then given the character's pixels in place of its own.
        Atom argv[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(1), pondrak::AvmCore::intToAtom(1),
            pixels->hasAlpha ? pondrak::trueAtom : pondrak::falseAtom, pondrak::AvmCore::intToAtom(0) };
        auto* data = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(cls->construct(4, argv)));
        if (!data || !data->showCharacter(pixels))
            return;
        m_core.toplevelOfObject(bitmap)->setPublicProperty(
            bitmap->toAtom(), m_core.internConstantStringLatin1("bitmapData"), data->toAtom());
    });
}

// The metadata a version-4 place tag gave the node, decoded from its object encoding; a value
// that is not an object is not kept.
void TimelineObjects::decodeMetaData(ScriptObject* object, movie::SObject& node)
{
    const std::vector<uint8_t>& bytes = node.placementMetaData();
    if (bytes.empty())
        return;
    pondrak::serialization::MemoryInput input(bytes.data(), bytes.size());
    Atom value = pondrak::serialization::readObject(m_core.toplevel(), kObjectEncoding, input);
    if (api::display::objectOfAtom(value))
        m_core.events().setField(object, Field::DisplayMetaData, value);
}

ScriptObject* TimelineObjects::constructStateObject(movie::SObject& node)
{
    if (node.isDestroyed())
        return nullptr;
    if (ScriptObject* existing = DisplayNodes::objectOf(&node))
        return existing;
    return makeObject(node);
}

bool TimelineObjects::buildButtonStates(movie::SObject& button, ScriptObject* states[4])
{
    movie::SCharacter* character = button.character();
    movie::ScriptPlayer* movie = character ? character->owner : nullptr;
    if (!movie)
        return true;
    std::shared_ptr<const movie::ButtonRecordList> parsed = movie::parsedButtonRecords(*character, button.getContentVersion());
    if (parsed->failed)
        return false;
    std::vector<movie::ButtonRecord> records = parsed->records;
    // Each state lists its objects by depth, those of equal depth in record order.
    std::stable_sort(records.begin(), records.end(),
        [](const movie::ButtonRecord& a, const movie::ButtonRecord& b) { return a.depth < b.depth; });
    pondrak::ClassClosure* arrayClass = m_core.toplevel()->builtinClass(pondrak::BuiltinClassId::Array);
    for (int state = 0; state < 4; ++state) {
        // Collector memory on this frame's stack keeps the objects made so far.
        pondrak::ArrayObject* objects = pondrak::ArrayObject::create(arrayClass, 0);
        for (const movie::ButtonRecord& shown : records) {
            movie::SCharacter* stateCharacter = movie->findCharacter(shown.characterId);
            if (!(shown.states & (1 << state)) || !stateCharacter || stateCharacter == character)
                continue;
            movie::PlaceRecord place
                = movie::buttonStatePlace(shown, stateCharacter, button.depth() + shown.depth, button.getContentVersion());
            movie::SObject* node = m_display.placeObject(&button, place, movie::PlaceExtras {}, button.thread());
            if (!node)
                continue;
            ScriptObject* object = constructStateObject(*node);
            m_display.removeObject(node, false);
            if (object)
                objects->append(object->toAtom());
        }
        states[state] = stateObject(objects);
    }
    return true;
}

movie::SObject* TimelineObjects::placeLinkedSymbol(const pondrak::Traits* traits)
{
    movie::SCharacter* character = m_core.symbolOfClass(PlayerAvmCore::symbolClassName(traits)).second;
    if (!character || character->type != movie::CharacterType::Sprite || !character->owner)
        return nullptr;
    movie::PlaceRecord place {};
    place.flags = movie::PlaceRecord::characterFlag | movie::PlaceRecord::matrixFlag;
    place.character = character;
    place.matrix.setIdentity();
    // Drawn as it stands: without a colour transform of its own (a cleared record's would
    // multiply every channel, alpha too, by zero).
    place.colorTransform = glimt::render::ColorTransform::identity();
    place.visible = 1;
    place.contentVersion = character->owner->calcVersion();
    movie::PlaceExtras extras;
    extras.scriptCreated = true;
    return m_display.placeObject(nullptr, place, extras, nullptr);
}

void TimelineObjects::constructDescendants(movie::SObject& node)
{
    for (movie::SObject* child = node.firstChild(); child && !isTerminating(); child = child->nextSibling()) {
        construct(*child);
        constructDescendants(*child);
    }
}

// A state of one object is that object; any other number of objects go into a new Sprite.
ScriptObject* TimelineObjects::stateObject(pondrak::ArrayObject* objects)
{
    if (objects->get_length() == 1)
        return api::display::objectOfAtom(objects->getUintProperty(0));
    api::display::EventSystem& events = m_core.events();
    ScriptObject* volatile sprite = nullptr;
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* made = api::display::objectOfAtom(events.apiClass(ApiClass::Sprite)->construct(0, argv));
        api::display::DisplayTree tree(events);
        for (uint32_t i = 0; i < objects->get_length(); ++i)
            tree.addChild(m_core.toplevel(), made, api::display::objectOfAtom(objects->getUintProperty(i)));
        sprite = made;
    });
    return sprite;
}

void TimelineObjects::construct(movie::SObject& node)
{
    if (node.isDestroyed() || DisplayNodes::objectOf(&node))
        return;
    ScriptObject* object = makeObject(node);
    if (!object)
        return;
    api::display::EventSystem& events = m_core.events();
    ScriptObject* parent = DisplayNodes::objectOf(node.parent());
    m_core.runNative([&] {
        api::display::DisplayTree tree(events);
        // The state objects of a button are its own business: they are not its children.
        if (parent && !events.isInstanceOf(parent, ApiClass::SimpleButton)) {
            tree.adoptPlacedChild(parent, object);
            // The parent's property of the name the place tag gave the child holds the child.
            if (!events.isInstanceOf(parent, ApiClass::Stage) && node.isNamedByPlacement())
                m_core.toplevelOfObject(parent)->setPublicProperty(
                    parent->toAtom(), m_core.internStringLatin1(node.name().c_str()), object->toAtom());
        }
        if (events.isInstanceOf(object, ApiClass::MovieClip) && node.thread())
            events.setField(object, Field::ClipPlaying, pondrak::trueAtom);
        events.dispatchSimpleEvent(object, m_core.internStringLatin1("added"), true, false);
        if (tree.stageOf(object))
            events.dispatchSimpleEventToSubtree(object, m_core.internStringLatin1("addedToStage"));
    });
}

void TimelineObjects::queueFrameScripts()
{
    // The placed clips in display order: the main list's tree first, then the trees outside it
    // that hold a stepping timeline (a Loader's content while the Loader is off the stage).
    std::vector<movie::SObject*> clips;
    for (movie::SObject* root : timelineTrees())
        collectClips(root, clips);
    api::display::EventSystem& events = m_core.events();
    api::display::MovieClipFrames frames(events);
    for (movie::SObject* node : clips) {
        ScriptObject* clip = DisplayNodes::objectOf(node);
        if (!clip || !events.isInstanceOf(clip, ApiClass::MovieClip))
            continue;
        followNode(clip, *node);
        if (frames.enterFrameWithScript(clip))
            events.queueFrameScript(clip);
    }
}

void TimelineObjects::collectClips(movie::SObject* node, std::vector<movie::SObject*>& clips)
{
    if (ownsTimeline(*node))
        clips.push_back(node);
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
        collectClips(child, clips);
}

std::vector<movie::SObject*> TimelineObjects::timelineTrees()
{
    // A content may hold hundreds of clips off the stage, each the root of a tree of its own: the
    // roots met so far are kept in a set, so each timeline costs one lookup, not a walk of the list.
    movie::SObject* mainRoot = m_display.mainDisplayList().root();
    std::vector<movie::SObject*> roots { mainRoot };
    std::unordered_set<movie::SObject*> seen(roots.begin(), roots.end());
    // Timelines are registered as their clips are placed, so neighbours mostly share a parent:
    // the root found above the last parent serves the next timeline under it.
    movie::SObject* lastParent = nullptr;
    movie::SObject* lastRoot = nullptr;
    auto addTreeOf = [&](movie::ScriptThread* timeline) {
        auto* node = static_cast<movie::SObject*>(timeline ? timeline->rootObject() : nullptr);
        if (!node || node->isDestroyed())
            return;
        movie::SObject* root = node;
        if (movie::SObject* parent = node->parent()) {
            if (parent != lastParent) {
                lastParent = parent;
                for (lastRoot = parent; lastRoot->parent(); lastRoot = lastRoot->parent()) { }
            }
            root = lastRoot;
        }
        if (root != mainRoot && seen.insert(root).second)
            roots.push_back(root);
    };
    for (movie::ScriptThread* timeline : m_core.corePlayer().timelines())
        addTreeOf(timeline);
    movie::TimelineRegistry::Iterator timelines(m_display.registry());
    while (movie::ScriptThread* timeline = timelines.next())
        addTreeOf(timeline);
    return roots;
}

void TimelineObjects::dispatchDisplayEvent(movie::SObject& node, movie::DisplayEvent event, bool toSubtree)
{
    ScriptObject* object = DisplayNodes::objectOf(&node);
    if (!object)
        return;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        if (event == movie::DisplayEvent::Removed || event == movie::DisplayEvent::Added) {
            const char* type = event == movie::DisplayEvent::Removed ? "removed" : "added";
            events.dispatchSimpleEvent(object, m_core.internStringLatin1(type), true, false);
            return;
        }
        const char* type = event == movie::DisplayEvent::RemovedFromStage ? "removedFromStage" : "addedToStage";
        if (toSubtree)
            events.dispatchSimpleEventToSubtree(object, m_core.internStringLatin1(type));
        else
            events.dispatchSimpleEvent(object, m_core.internStringLatin1(type), false, false);
    });
}

movie::VideoSurfaceDisplay* TimelineObjects::videoSurfaceDisplay()
{
    if (!m_videoSurfaces)
        m_videoSurfaces = std::make_unique<ViewVideoSurfaces>(m_core.corePlayer());
    return m_videoSurfaces.get();
}

void TimelineObjects::videoRenderState(movie::SObject& node, const char* codecInfo)
{
    std::optional<std::string> info = codecInfo ? std::optional<std::string>(codecInfo) : std::nullopt;
    for (RenderStateDue& due : m_renderStatesDue) {
        if (due.node.lock().get() == &node) {
            due.codecInfo = std::move(info);
            return;
        }
    }
    m_renderStatesDue.push_back({ m_display.shared(&node), std::move(info) });
}

// Embedded streams decode in software. Only a movie of the vendor's domain hears which decoder
// shows its video.
void TimelineObjects::deliverVideoRenderStates()
{
    std::vector<RenderStateDue> due;
    due.swap(m_renderStatesDue);
    bool vendor = m_core.corePlayer().isVendorDomainMovie();
    for (const RenderStateDue& entry : due) {
        std::shared_ptr<movie::SObject> node = entry.node.lock();
        ScriptObject* object = node && !node->isDestroyed() ? DisplayNodes::objectOf(node.get()) : nullptr;
        if (!object || !m_core.canDispatchEvents())
            continue;
        const char* codecInfo = vendor && entry.codecInfo ? entry.codecInfo->c_str() : nullptr;
        m_core.runNative([&] {
            NetStreamPlayback::dispatchRenderState(
                m_core, object, NetStreamPlayback::RenderStateTarget::Video, "software", "BT.601", codecInfo);
        });
    }
}

bool TimelineObjects::dispatchTextFieldEvent(movie::SObject& node, const char* type, const std::string& text, bool cancelable)
{
    ScriptObject* object = DisplayNodes::objectOf(&node);
    if (!object || !m_core.canDispatchEvents())
        return false;
    NativeEventKind kind = nativeEventKindOfInputType(type);
    bool prevented = false;
    m_core.runNative([&] {
        pondrak::Atom values[1] = { m_core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom() };
        ScriptObject* event = constructNativeEvent(m_core, kind, m_core.internStringLatin1(type), true, cancelable, values, object);
        prevented = !m_core.events().dispatchEvent(object, event);
    });
    return prevented;
}

std::unique_ptr<textfields::FieldImage> TimelineObjects::createFieldImage(movie::SObject& field, textfields::ImageTag& image)
{
    // Images of the fields of legacy-script movies are placed by the legacy engine (the player's
    // engine over such a root movie); here only fields with a script object get theirs.
    if (!DisplayNodes::objectOf(&field) || !m_core.canDispatchEvents())
        return nullptr;
    return ScriptFieldImage::create(m_core, field, image);
}

// The link goes to the player's URL requests, done at the next URL step as the user's action.
// Only a link of a legacy field (no script object, the player's legacy engine over its movie)
// names a timeline whose function an "asfunction:" link may call.
void TimelineObjects::openFieldLink(movie::SObject& field, const std::string& url, const std::string& target)
{
    CorePlayer& player = m_core.corePlayer();
    CorePlayerServices* services = player.services();
    URLRequestQueue* queue = services ? services->urlRequests() : nullptr;
    if (!queue)
        return;
    auto request = std::make_unique<URLRequest>();
    request->url = url;
    request->target = target.empty() ? std::string("_self") : target;
    request->requesterURL = player.movieUrl();
    request->userAction = true;
    request->allowAsfunction = true;
    movie::LegacyMoviePlayer* legacy = player.legacyEngine();
    if (legacy && !DisplayNodes::objectOf(&field))
        request->caller = legacy->linkCallerOf(field);
    queue->enqueue(std::move(request));
}

// Runtime and application content show no images in their fields' HTML text. The sandbox is
// that of the movie defining the field; a script's field takes its display object's movie,
// else the movie whose code sets its text.
bool TimelineObjects::fieldImagesAllowed(movie::SObject& field)
{
    const movie::SCharacter* character = field.character();
    SecurityContext* context = nullptr;
    if (character && character->owner)
        context = m_core.securityContextOf(*character->owner);
    if (!context)
        context = m_core.securityContextOfObject(DisplayNodes::objectOf(&field));
    if (!context)
        context = m_core.callerSecurityContext();
    if (!context)
        return true;
    SandboxType sandbox = context->sandboxType();
    return sandbox != SandboxType::Runtime && sandbox != SandboxType::Application;
}

void TimelineObjects::clearChildProperty(movie::SObject& parentNode, movie::SObject& childNode)
{
    ScriptObject* parent = DisplayNodes::objectOf(&parentNode);
    ScriptObject* child = DisplayNodes::objectOf(&childNode);
    if (!parent || !child)
        return;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        api::display::DisplayTree(events).dropPlacedChild(parent, child);
        if (events.isInstanceOf(parent, ApiClass::Stage) || !childNode.isNamedByPlacement())
            return;
        pondrak::String* name = m_core.internStringLatin1(childNode.name().c_str());
        // Only a property that still holds this child is cleared.
        pondrak::Toplevel* toplevel = m_core.toplevelOfObject(parent);
        Atom held = toplevel->getPublicProperty(parent->toAtom(), name);
        if (held == child->toAtom())
            toplevel->setPublicProperty(parent->toAtom(), name, pondrak::nullObjectAtom);
    });
}

} // namespace player
