// Mirror regions of text lines: the rectangles of a line that elements with an event mirror
// cover, found when the line is made, their script getters, and the events a line passes on to
// the mirrors of the regions under the pointer.

#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;
using player::ContentElementObject;
using player::GroupElementObject;
using player::TextLineMirrorRegionObject;
using player::TextLineObject;

namespace {

// Atom edges this close (in pixels) touch: their atoms join one region.
constexpr double kTouching = 0.1;

struct Box {
    double left;
    double top;
    double right;
    double bottom;
};

// The mirrored groups above the element being walked, innermost first.
struct MirroredGroup {
    GroupElementObject* group;
    const MirroredGroup* outer;
};

bool near(double a, double b)
{
    return std::abs(a - b) < kTouching;
}

TextLineMirrorRegionObject* regionAt(pondrak::ObjectVectorObject* regions, uint32_t index)
{
    return static_cast<TextLineMirrorRegionObject*>(api::display::objectOfAtom(regions->elementAt(index)));
}

// The last region of the list for the element, null for none.
TextLineMirrorRegionObject* lastRegionFor(pondrak::ObjectVectorObject* regions, ContentElementObject* element)
{
    for (uint32_t i = regions ? regions->get_length() : 0; i > 0; --i) {
        TextLineMirrorRegionObject* region = regionAt(regions, i - 1);
        if (region && region->element.get() == element)
            return region;
    }
    return nullptr;
}

class RegionCollector {
public:
    RegionCollector(TextLineObject* line, int32_t begin, int32_t end, MethodEnv* env)
        : m_line(line)
        , m_begin(begin)
        , m_end(end)
        , m_env(env)
    {
    }

    // Whether the walk goes on past the element: it stops at the first element that starts at or
    // after the line's end.
    bool walk(ContentElementObject* element, const MirroredGroup* groups)
    {
        if (!element)
            return true;
        player::checkTreeDepth(element);
        int32_t begin = element->beginIndex();
        int32_t end = begin + element->textLength();
        if (begin >= m_end)
            return false;
        if (begin < m_begin && end <= m_begin)
            return true;
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            MirroredGroup inner { group, groups };
            const MirroredGroup* within = group->eventMirror ? &inner : groups;
            for (uint32_t i = 0; i < group->childCount(); ++i) {
                if (!walk(group->childAt(i), within))
                    return false;
            }
            return true;
        }
        if (!element->eventMirror && !groups)
            return true;
        if (auto* graphic = dynamic_cast<player::GraphicElementObject*>(element)) {
            walkGraphic(graphic, groups, begin);
            return true;
        }
        walkText(element, groups, std::max(begin, m_begin), std::min(m_end, end));
        return true;
    }

private:
    // A graphic's region is its atom's box, the graphic's reach included, cut to whole twips.
    void walkGraphic(player::GraphicElementObject* element, const MirroredGroup* groups, int32_t begin)
    {
        if (!element->graphic)
            return;
        for (const TextLineObject::LineAtom& atom : lineAtoms(m_line)) {
            if (atom.begin != begin)
                continue;
            auto twips = [](int32_t fixed) { return std::trunc(fixed / 2048.0 * 20) / 20; };
            emit({ twips(atom.left), twips(atom.top), twips(atom.right), twips(atom.bottom) }, element, groups);
            return;
        }
    }

    // The atoms that begin in [from, to) joined into rectangles: an atom whose edge touches the
    // open rectangle widens it, any other emits it and opens the next.
    void walkText(ContentElementObject* element, const MirroredGroup* groups, int32_t from, int32_t to)
    {
        const std::vector<TextLineObject::LineAtom>& atoms = lineAtoms(m_line);
        Box open {};
        bool isOpen = false;
        for (size_t i = 0; i < atoms.size(); ++i) {
            const TextLineObject::LineAtom& atom = atoms[i];
            if (atom.begin < from || atom.begin >= to) {
                if (isOpen)
                    emit(open, element, groups);
                isOpen = false;
                continue;
            }
            Box box { atom.left / 2048.0, atom.top / 2048.0, atom.right / 2048.0, atom.bottom / 2048.0 };
            if (!isOpen) {
                open = box;
                isOpen = true;
            } else if (near(box.right, open.left)) {
                open.left = box.left;
            } else if (near(box.left, open.right)) {
                open.right = box.right;
            } else if (near(box.bottom, open.top)) {
                open.top = box.top;
            } else if (near(box.top, open.bottom)) {
                open.bottom = box.bottom;
            } else {
                emit(open, element, groups);
                open = box;
            }
        }
        if (isOpen)
            emit(open, element, groups);
    }

    // One region for each mirrored group, outermost first, and one for the element when it has
    // a mirror of its own.
    void emit(const Box& box, ContentElementObject* element, const MirroredGroup* groups)
    {
        emitForGroups(box, groups);
        if (element->eventMirror)
            addRegion(element, box);
    }
    void emitForGroups(const Box& box, const MirroredGroup* groups)
    {
        if (!groups)
            return;
        emitForGroups(box, groups->outer);
        addRegion(groups->group, box);
    }

    // A region continues the last one of the same element on this line, else the last one on
    // the line before.
    void addRegion(ContentElementObject* element, const Box& box)
    {
        if (!m_line->mirrorRegions)
            m_line->mirrorRegions = newVectorOf(m_env, ApiClass::TextLineMirrorRegion);
        auto* region = static_cast<TextLineMirrorRegionObject*>(
            api::display::objectOfAtom(textEngineClass(m_env, ApiClass::TextLineMirrorRegion)->construct(0, nullArguments())));
        region->textLine = m_line;
        region->mirror = element->eventMirror.get();
        region->element = element;
        region->bounds = newWithNumbers(m_env, ApiClass::Rectangle, { box.left, box.top, box.right - box.left, box.bottom - box.top });
        TextLineMirrorRegionObject* previous = lastRegionFor(m_line->mirrorRegions, element);
        if (!previous && m_line->previousLine)
            previous = lastRegionFor(m_line->previousLine->mirrorRegions, element);
        region->previousRegion = previous;
        if (previous)
            previous->nextRegion = region;
        m_line->mirrorRegions->setUintProperty(m_line->mirrorRegions->get_length(), region->toAtom());
    }
    Atom* nullArguments()
    {
        m_arguments[0] = nullObjectAtom;
        return m_arguments;
    }
    TextLineObject* m_line;
    int32_t m_begin;
    int32_t m_end;
    MethodEnv* m_env;
    Atom m_arguments[1] {};
};

// Marks the forwarding pass leaves on regions.
enum ForwardMark : uint8_t { Hit = 1, Lost = 2, Gained = 4 };

// A line passes the events it gets on to the mirrors of its regions, moves and roll-outs as
// mouseOver and mouseOut of the regions the pointer enters and leaves.
class MirrorForwarder final : public api::display::EventForwarder {
public:
    bool forwardsType(EventSystem& events, ScriptObject* dispatcher, String* type) override
    {
        auto* line = static_cast<TextLineObject*>(dispatcher);
        pondrak::ObjectVectorObject* regions = line->mirrorRegions;
        if (!regions || regions->get_length() == 0)
            return false;
        if (type->equalsLatin1("mouseMove") || type->equalsLatin1("rollOut"))
            return true;
        for (uint32_t i = 0; i < regions->get_length(); ++i) {
            TextLineMirrorRegionObject* region = regionAt(regions, i);
            if (region && region->mirror && events.hasListener(region->mirror, type))
                return true;
        }
        return false;
    }

    void forwardEvent(EventSystem& events, ScriptObject* dispatcher, ScriptObject* event, String* type) override
    {
        auto* line = static_cast<TextLineObject*>(dispatcher);
        // Held on the stack: a listener that makes the line again drops the line's hold on them.
        pondrak::ObjectVectorObject* regions = line->mirrorRegions;
        if (!regions || regions->get_length() == 0 || line->validity != TextLineObject::Valid)
            return;
        uint32_t count = regions->get_length();
        bool mouse = events.isInstanceOf(event, ApiClass::MouseEvent);
        bool targetIsLine = events.objectField(event, api::display::Field::EventTarget) == line;
        bool forwardItself = true;
        for (uint32_t i = 0; i < count; ++i) {
            if (TextLineMirrorRegionObject* region = regionAt(regions, i))
                region->forwardMark = mouse ? 0 : Hit;
        }
        if (mouse) {
            double x = 0, y = 0;
            pointInLine(events, line, event, targetIsLine, x, y);
            for (uint32_t i = 0; i < count; ++i) {
                TextLineMirrorRegionObject* region = regionAt(regions, i);
                if (region && contains(events, region->bounds, x, y))
                    region->forwardMark = Hit;
            }
            bool move = type->equalsLatin1("mouseMove");
            bool rollOut = type->equalsLatin1("rollOut");
            forwardItself = !(type->equalsLatin1("mouseOver") || type->equalsLatin1("mouseOut") || type->equalsLatin1("rollOver") || rollOut);
            for (uint32_t i = 0; i < count; ++i) {
                TextLineMirrorRegionObject* region = regionAt(regions, i);
                if (!region)
                    continue;
                bool hit = region->forwardMark & Hit;
                if (move && hit && !region->hovered)
                    region->forwardMark |= Gained;
                else if (((move && !hit) || (rollOut && targetIsLine)) && region->hovered)
                    region->forwardMark |= Lost;
            }
        }
        Atom phase = events.field(event, api::display::Field::EventPhase);
        if (forwardItself) {
            for (uint32_t i = 0; i < count; ++i) {
                TextLineMirrorRegionObject* region = regionAt(regions, i);
                if (!region || !(region->forwardMark & Hit) || !region->mirror || !events.hasListener(region->mirror, type))
                    continue;
                events.deliverTo(region->mirror, event, line, api::display::EventPhase::AtTarget);
                if (events.eventFlags(event) & api::display::StopImmediatePropagation)
                    break;
            }
            events.setField(event, api::display::Field::EventPhase, phase);
            events.setField(event, api::display::Field::EventCurrentTarget, line->toAtom());
        }
        if (!mouse)
            return;
        sendCrossings(events, line, event, regions, Lost, "mouseOut");
        sendCrossings(events, line, event, regions, Gained, "mouseOver");
    }

private:
    // The event's point in the line's pixels: its own local point when the line is its target,
    // else its stage point brought into the line.
    static void pointInLine(EventSystem& events, TextLineObject* line, ScriptObject* event, bool targetIsLine, double& x, double& y)
    {
        Toplevel* toplevel = events.apiClass(ApiClass::TextLine)->toplevel();
        AvmCore* core = events.core();
        auto number = [&](const char* name) {
            return core->atomToNumber(toplevel->getPublicProperty(event->toAtom(), core->internStringLatin1(name)));
        };
        if (targetIsLine) {
            x = number("localX");
            y = number("localY");
            return;
        }
        movie::SObject* node = events.displayNodes().nodeOf(line);
        foundation::MATRIX inverse;
        if (!node || !api::display::NodeGeometry::concatenatedMatrix(*node).invert(inverse)) {
            x = y = NAN;
            return;
        }
        foundation::SPOINT stage { int32_t(std::lround(number("stageX") * 20)), int32_t(std::lround(number("stageY") * 20)) };
        foundation::SPOINT local = inverse.transformPoint(stage);
        x = local.x / 20.0;
        y = local.y / 20.0;
    }

    // Left and top edges inside, right and bottom outside.
    static bool contains(EventSystem& events, ScriptObject* bounds, double x, double y)
    {
        if (!bounds)
            return false;
        Toplevel* toplevel = events.apiClass(ApiClass::TextLine)->toplevel();
        AvmCore* core = events.core();
        auto number = [&](const char* name) {
            return core->atomToNumber(toplevel->getPublicProperty(bounds->toAtom(), core->internStringLatin1(name)));
        };
        double left = number("x"), top = number("y");
        return x >= left && y >= top && x < left + number("width") && y < top + number("height");
    }

    // The regions marked lost lose the hover flag and those marked gained get it; the mirrors
    // that listen for the type get a new MouseEvent at the forwarded event's local point, with
    // the line as its related object, target and current target.
    static void sendCrossings(EventSystem& events, TextLineObject* line, ScriptObject* event, pondrak::ObjectVectorObject* regions,
        ForwardMark mark, const char* typeName)
    {
        AvmCore* core = events.core();
        String* type = core->internStringLatin1(typeName);
        Toplevel* toplevel = events.apiClass(ApiClass::TextLine)->toplevel();
        for (uint32_t i = 0; i < regions->get_length(); ++i) {
            TextLineMirrorRegionObject* region = regionAt(regions, i);
            if (!region || !(region->forwardMark & mark))
                continue;
            region->hovered = mark == Gained;
            if (!region->mirror || !events.hasListener(region->mirror, type))
                continue;
            auto field = [&](const char* name) { return toplevel->getPublicProperty(event->toAtom(), core->internStringLatin1(name)); };
            Atom arguments[8] = { field("localX"), field("localY"), line->toAtom(), field("ctrlKey"), field("altKey"), field("shiftKey"),
                field("buttonDown"), AvmCore::intToAtom(0) };
            ScriptObject* crossing = events.newEventFor(line, type, false, false, ApiClass::MouseEvent, arguments, 8);
            events.deliverTo(region->mirror, crossing, line, api::display::EventPhase::AtTarget);
        }
    }
};

MirrorForwarder s_mirrorForwarder;

} // namespace

void collectMirrorRegions(TextLineObject* line, int32_t contentEnd, MethodEnv* env)
{
    line->mirrorRegions = nullptr;
    player::TextBlockObject* block = line->textBlock;
    if (!block || !block->content)
        return;
    RegionCollector collector(line, line->textBlockBeginIndex, contentEnd, env);
    collector.walk(block->content, nullptr);
}

void forwardLineEventsToMirrors(MethodEnv* env)
{
    eventsOf(env).setForwarder(ApiClass::TextLine, &s_mirrorForwarder);
}

// A line without regions has none for any mirror.
TextLineMirrorRegionObject* glimt_text_engine_TextLine_getMirrorRegion(TextLineObject* receiver, ScriptObject* mirror, MethodEnv*)
{
    pondrak::ObjectVectorObject* regions = receiver->mirrorRegions;
    for (uint32_t i = 0; regions && i < regions->get_length(); ++i) {
        TextLineMirrorRegionObject* region = regionAt(regions, i);
        if (region && region->mirror.get() == mirror)
            return region;
    }
    return nullptr;
}

// The element is the block's state: only a valid line's region answers it.
ContentElementObject* glimt_text_engine_TextLineMirrorRegion_get_element(TextLineMirrorRegionObject* receiver, MethodEnv* env)
{
    if (!receiver->textLine || receiver->textLine->validity != TextLineObject::Valid)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kTextLineInvalidError);
    return receiver->element;
}

} // namespace pondrak::playerlib
