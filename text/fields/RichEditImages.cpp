// Images of a field's HTML text: where they stand beside the lines, how they push the lines
// aside (the per-line insets of the paragraph formats), where their display objects go, and
// what happens to them when their placeholders are deleted.

#include "text/fields/RichEdit.h"

#include <algorithm>
#include <cstring>

namespace textfields {

namespace {

// Sizes and positions here are summed in 64 bits and narrowed through this function, so an extreme
// width or height stops at the 32-bit limit instead of changing sign.
int32_t clampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// The extension may stand anywhere in the source, so "a.png?x=1" matches as well as "a.png". Case
// is compared exactly: ".PNG" matches and ".Png" does not.
bool ImageTag::hasKnownExtension(const std::string& source)
{
    static const char* const extensions[] = { ".jpg", ".zkt", ".png", ".gif", ".JPG", ".ZKT", ".PNG", ".GIF" };
    for (const char* extension : extensions) {
        if (source.find(extension) != std::string::npos)
            return true;
    }
    return false;
}

// With duplicate ids the earliest image in the list wins. The pointer stays owned by m_images and
// dies when the image's placeholder is deleted.
ImageTag* RichEdit::findImage(const std::string& id) const
{
    for (const auto& image : m_images) {
        if (image->hasId && image->id == id)
            return image.get();
    }
    return nullptr;
}

const ImageTag* RichEdit::findImageTagAtPoint(int32_t x, int32_t y)
{
    for (const auto& image : m_images) {
        // The space counts on both sides, hence 40 twips per unit: a width of 100 with a space of
        // 5 gives 2000 + 200 = 2200 twips.
        int64_t widthTwips = int64_t(image->width) * 20 + int64_t(image->horizontalSpace) * 40;
        int64_t width = twipsToDevice(clampToInt32(widthTwips), false);
        int64_t left = image->align == ImageTag::Right ? int64_t(m_textRect.xmax) - width : int64_t(m_textRect.xmin);
        // The image's y is measured from the top of the text, so the scroll offset is taken off
        // before comparing with the point.
        int64_t top = int64_t(m_textRect.ymin) + image->y - getScrollTop();
        // Both edges are exclusive, so an image without width or height is not hit.
        if (x > left && x < left + width && y > top && y < top + imageExtent(*image))
            return image.get();
    }
    return nullptr;
}

// List order matters: the front image is the one the layout treats as starting the text, and
// stacked images are resolved in this order.
void RichEdit::addImageTag(std::unique_ptr<ImageTag> image)
{
    m_images.push_back(std::move(image));
}

// The height an image takes beside the lines: its own and the vertical space above and below.
int32_t RichEdit::imageExtent(const ImageTag& image)
{
    int64_t twips = static_cast<int64_t>(image.height) * 20 + static_cast<int64_t>(image.verticalSpace) * 40;
    return twipsToDevice(clampToInt32(twips), true);
}

// The paragraph format of a line's first character, as a table entry the insets are written
// into; null for a line without characters.
EParaFormat* RichEdit::paragraphForUpdate(int32_t lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return nullptr;
    const ELine& l = line(lineIndex);
    if (l.chars.empty() || l.chars[0].paraFormat >= m_paraFormats.size())
        return nullptr;
    // The entry can be shared by several lines, which is why insets are stored per line index
    // inside it. The pointer goes stale if the format table reallocates.
    return &m_paraFormats[l.chars[0].paraFormat];
}

// The room the image keeps from the text on its side of the line. A hostile size saturates at
// the largest inset instead of wrapping round to a small one.
void RichEdit::setImageInset(ImageTag& image, EParaFormat& paragraph, int32_t lineIndex)
{
    int32_t margin = image.align == ImageTag::Right ? image.rightMargin : image.leftMargin;
    // Pixels become twips here: a width of 100, a space of 5 and a margin of 10 give (100 + 10 +
    // 10) * 20 = 2400.
    int64_t inset = (static_cast<int64_t>(image.width) + 2 * static_cast<int64_t>(image.horizontalSpace) + margin) * 20;
    uint16_t value = static_cast<uint16_t>(std::clamp<int64_t>(inset, 0, 0xFFFF));
    // The left list's length is tested for both sides, so the two inset lists must keep the same
    // length.
    if (static_cast<size_t>(lineIndex) >= paragraph.leftInsets.size())
        paragraph.growLineInsets(static_cast<size_t>(lineIndex));
    if (image.align == ImageTag::Right)
        paragraph.rightInsets[static_cast<size_t>(lineIndex)] = value;
    else
        paragraph.leftInsets[static_cast<size_t>(lineIndex)] = value;
}

namespace {

// Converts the paragraph's margin from twips to whole pixels, dropping the remainder (250 becomes
// 12). It must run before setImageInset and positionImageX, which both read the stored margin.
void takeSideMargin(ImageTag& image, const EParaFormat& paragraph)
{
    if (image.align == ImageTag::Right)
        image.rightMargin = paragraph.rightMargin / 20;
    else
        image.leftMargin = paragraph.leftMargin / 20;
}

} // namespace

// Rebuilds the running character and height totals from the lines before lineIndex. flowImages
// adds one line to them per call, so a layout resumed in the middle needs them right first.
void RichEdit::relayoutImagesFrom(int32_t lineIndex)
{
    m_charactersLaidOut = 0;
    m_heightLaidOut = 0;
    for (int32_t i = 0; i < lineIndex && i < lineCount(); ++i) {
        m_charactersLaidOut += line(i).count();
        m_heightLaidOut += getLineMetrics(i).height;
    }
}

void RichEdit::flowImages(int32_t charactersKept, int32_t nextLine, int32_t lineIndex, bool initial)
{
    if (m_images.empty())
        return;
    int version = getContentVersion();
    if (initial) {
        ImageTag& image = *m_images.front();
        image.y = 0;
        image.state = ImageTag::Placed;
        if (image.height != 0) {
            if (EParaFormat* p = paragraphForUpdate(0))
                takeSideMargin(image, *p);
        }
        if (!image.displayObject)
            loadImage(image);
        // The height is tested again because loadImage may just have filled it in from a library
        // instance.
        if (image.height != 0) {
            if (EParaFormat* p = paragraphForUpdate(0))
                setImageInset(image, *p, 0);
        }
        return;
    }
    m_charactersLaidOut += charactersKept;
    m_heightLaidOut += getLineMetrics(lineIndex).height;
    int32_t total = m_charactersLaidOut;
    int32_t height = m_heightLaidOut;
    for (size_t i = 0; i < m_images.size(); ++i) {
        ImageTag& image = *m_images[i];
        // An image whose placeholder lies on this line (or starts the next) goes below it.
        if (total - charactersKept < image.position && image.position <= total) {
            // With 10 characters before a line that keeps 5, positions 11 to 15 reach this point.
            image.state = ImageTag::Placed;
            int64_t y = height;
            if (version >= 9) {
                for (size_t j = 0; j < m_images.size(); ++j) {
                    const ImageTag& other = *m_images[j];
                    if (j == i || other.align != image.align)
                        continue;
                    if (other.state == ImageTag::Placed) {
                        // Moves y to the bottom of the placed image: at height 100, an image at 80
                        // with extent 50 gives 100 + 50 + 80 - 100 = 130. Waiting images then add
                        // their full extent.
                        y += static_cast<int64_t>(imageExtent(other)) + other.y - height;
                        image.state = ImageTag::Waiting;
                    } else if (other.state == ImageTag::Waiting) {
                        y += imageExtent(other);
                        image.state = ImageTag::Waiting;
                    }
                }
            }
            image.y = clampToInt32(y);
            if (image.height != 0) {
                if (EParaFormat* p = paragraphForUpdate(nextLine))
                    takeSideMargin(image, *p);
            }
            if (!image.displayObject)
                loadImage(image);
        }
        if (image.state == ImageTag::Idle)
            continue;
        if (image.state == ImageTag::Waiting) {
            // A waiting image gives no inset until the text height has come down to its y.
            if (version < 9 || image.y > height)
                continue;
            image.state = ImageTag::Placed;
        }
        // An image at 100 with extent 56 insets lines that start at heights 100 to 155; at 156 it
        // turns Idle. One whose height is still 0 turns Idle at once and gets its insets when
        // imageLoaded lays the text out again.
        if (image.height != 0 && height < static_cast<int64_t>(image.y) + imageExtent(image)) {
            if (EParaFormat* p = paragraphForUpdate(nextLine))
                setImageInset(image, *p, lineIndex + 1);
        } else {
            image.state = ImageTag::Idle;
        }
    }
}

// Settles images whose placeholders lie on the last line with text, below the whole text. It needs
// finished line layout with at least one line, since it reads the last line's count and every
// line's height.
void RichEdit::placeTrailingImages()
{
    if (m_images.empty())
        return;
    // An image that starts the text stands beside line 0. The line layout places it there when
    // it runs with the image listed; a field laid out as its text was inserted (content version
    // 7 and below) met the placeholder before the image, so it is placed here.
    if (m_images.front()->first && !m_images.front()->displayObject)
        flowImages(0, 0, 0, true);
    int version = getContentVersion();
    int32_t last = lineCount() - 1;
    int64_t onLastLine = line(last).count();
    // An empty last line holds no placeholder, so the line before it is used.
    if (onLastLine == 0 && last > 0)
        onLastLine = line(last - 1).count();
    int64_t textHeight = 0;
    for (int32_t i = 0; i < lineCount(); ++i)
        textHeight += getLineMetrics(i).height;
    for (size_t i = 0; i < m_images.size(); ++i) {
        ImageTag& image = *m_images[i];
        // With 40 characters of text and 8 on the last line, positions from 33 up are handled.
        if (image.position <= m_textLength - onLastLine)
            continue;
        int64_t y = textHeight;
        if (version >= 9) {
            for (size_t j = 0; j < m_images.size(); ++j) {
                const ImageTag& other = *m_images[j];
                // Here y is replaced rather than added to, so the last placed image on the same
                // side in list order decides it.
                if (j != i && other.align == image.align && other.state == ImageTag::Placed)
                    y = static_cast<int64_t>(other.y) + imageExtent(other);
            }
        }
        image.y = clampToInt32(y);
        if (!image.displayObject)
            loadImage(image);
        positionImageY(image, 0);
    }
}

// The field's bounds in twips, the rectangle images are placed and clipped in.
foundation::SRECT RichEdit::imageBounds()
{
    if (m_bounds.isEmpty())
        return { 0, 0, 0, 0 };
    return m_bounds;
}

namespace {

// Positions are applied once the image's size is known or was given.
bool canPosition(const ImageTag& image)
{
    // A null object answers false, which lets the positioning functions run on images that could
    // not be loaded.
    const FieldImage* object = image.displayObject.get();
    return object && (object->isLibraryInstance() || object->isSized() || image.width != 0 || image.height != 0);
}

} // namespace

void RichEdit::positionImageX(ImageTag& image)
{
    if (!canPosition(image))
        return;
    foundation::SRECT bounds = imageBounds();
    int version = getContentVersion();
    int64_t x;
    if (image.align == ImageTag::Right) {
        // For bounds from 0 to 4000 twips, a width of 50 and a space of 5, x is 200 - 55 = 145
        // from version 9 on and 141 up to version 8.
        x = (static_cast<int64_t>(bounds.xmax) - bounds.xmin) / 20 + (version <= 8 ? -4 : bounds.xmin / 20)
            - image.width - image.horizontalSpace - image.rightMargin;
    } else if (version >= 9) {
        // With a left bound of -40 twips the added 2 cancels out, leaving just the space and the
        // margin.
        x = static_cast<int64_t>(image.horizontalSpace) + image.leftMargin + bounds.xmin / 20 + 2;
    } else {
        x = static_cast<int64_t>(image.horizontalSpace) + image.leftMargin;
    }
    image.displayObject->setX(static_cast<double>(x));
}

void RichEdit::positionImageY(ImageTag& image, int32_t scrolledHeight)
{
    if (!canPosition(image))
        return;
    foundation::SRECT bounds = imageBounds();
    // 2000 twips are 100 pixels, so their device length gives the scale back to pixels: a unit of
    // 200 yields 0.5, and a y of 300 becomes 150.
    int32_t unit = twipsToDevice(2000, true);
    double pixelsPerUnit = unit != 0 ? 100.0 / unit : 1.0;
    // Zero stands for the current scroll position, which is what the callers here pass.
    if (scrolledHeight == 0)
        scrolledHeight = getScrollTop();
    int64_t scrolled = static_cast<int64_t>(pixelsPerUnit * scrolledHeight);
    double y = pixelsPerUnit * image.y + image.verticalSpace - static_cast<double>(scrolled);
    if (getContentVersion() >= 9) {
        y += 2;
        // A nonzero top bound replaces the 2 pixel offset with its own: 100 twips give 5 in total,
        // while a bound of 0 leaves 2.
        if (bounds.ymin != 0)
            y += bounds.ymin / 20 - 2;
    }
    image.displayObject->setY(y);
}

void RichEdit::positionImages()
{
    for (const auto& image : m_images) {
        positionImageX(*image);
        positionImageY(*image, 0);
    }
}

// The mask takes its size from the field's bounds, less 60 twips of height, and not from the
// image, so it must be set again if those bounds change.
void RichEdit::createImageMask(ImageTag& image)
{
    if (!image.displayObject)
        return;
    foundation::SRECT bounds = imageBounds();
    int32_t width = clampToInt32(static_cast<int64_t>(bounds.xmax) - bounds.xmin);
    int32_t height = clampToInt32(static_cast<int64_t>(bounds.ymax) - bounds.ymin - 60);
    image.displayObject->setMask(width, height);
}

void RichEdit::loadImage(ImageTag& image)
{
    if (!m_host)
        return;
    image.displayObject = m_host->loadImage(image);
    FieldImage* object = image.displayObject.get();
    if (!object)
        return;
    // A tag without an id takes the object's own name as its id, so that the image can still be
    // found by the name its object answers to.
    if (!image.hasId) {
        image.id = object->name();
        image.hasId = !image.id.empty();
    }
    // A library instance has its size at once. Unless the tag gives both dimensions, the
    // instance's own size replaces both, even one that was given.
    if (object->isLibraryInstance()) {
        if (image.width != 0 && image.height != 0) {
            object->setSize(image.width, image.height);
        } else {
            image.width = object->width();
            image.height = object->height();
        }
        positionImageX(image);
        positionImageY(image, 0);
        createImageMask(image);
        return;
    }
    // A loader without a full size is left unpositioned here; imageLoaded supplies the size and
    // lays the text out again.
    if (image.width != 0 && image.height != 0) {
        positionImageX(image);
        positionImageY(image, 0);
    }
}

// The range is half open. Deleting 5 to 8 removes an image at 6, moves one at 8 to 5 and one at 10
// to 7, and leaves one at 3 alone.
void RichEdit::adjustImageTagsForDeletion(int64_t from, int64_t to)
{
    if (m_images.empty() || from >= to)
        return;
    std::vector<std::unique_ptr<ImageTag>> kept;
    kept.reserve(m_images.size());
    for (auto& image : m_images) {
        if (image->position >= from && image->position < to) {
            // The display object is taken off before its tag is dropped, because the old list
            // destroys the tag when it is replaced below.
            if (image->displayObject)
                image->displayObject->remove();
            continue;
        }
        if (image->position >= to)
            image->position = static_cast<int32_t>(image->position - (to - from));
        kept.push_back(std::move(image));
    }
    m_images = std::move(kept);
}

// Must precede a full rewrap: old insets would keep narrowing lines, and old states would make
// flowImages stack images against stale positions. Display objects are kept, so nothing is loaded
// twice.
void RichEdit::resetImagePlacement()
{
    resetLineInsets();
    for (auto& image : m_images)
        image->state = ImageTag::Idle;
}

// True means the text was laid out again, not that each image now has an object; a load that fails
// again leaves it missing for the next call.
bool RichEdit::loadMissingImages()
{
    bool missing = false;
    for (const auto& image : m_images)
        missing = missing || !image->displayObject;
    if (!missing)
        return false;
    m_boundsValid = false;
    resetImagePlacement();
    // The wrap places images and writes insets, the trailing pass needs the finished lines, and
    // positioning needs the final y values, so this order must hold.
    wrapLines(0, 0);
    placeTrailingImages();
    positionImages();
    if (m_host)
        m_host->markDirty();
    return true;
}

// Returns true when the tag gave both dimensions, as the layout already allowed for them.
// Otherwise the natural size replaces both, the text is laid out again around the image and a
// change is reported.
bool RichEdit::imageLoaded(ImageTag& image, int32_t naturalWidth, int32_t naturalHeight)
{
    if (image.width != 0 && image.height != 0) {
        createImageMask(image);
        return true;
    }
    image.width = naturalWidth;
    image.height = naturalHeight;
    m_boundsValid = false;
    createImageMask(image);
    resetImagePlacement();
    wrapLines(0, 0);
    placeTrailingImages();
    positionImages();
    if (m_host) {
        m_host->dispatchChange();
        m_host->markDirty();
    }
    return false;
}

} // namespace textfields
