#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace textfields {

// The display object of an image in a field's text, as the field places it: a child of the
// field's display node that its host made (an instance of a library symbol, or a loader of a
// URL's content). Positions are pixels in the field's own coordinates.
class FieldImage {
public:
    virtual ~FieldImage() = default;
    // An instance of a library symbol: its size is known at once.
    virtual bool isLibraryInstance() const = 0;
    // Loaded content whose size the field has taken (see `RichEdit::imageLoaded`).
    virtual bool isSized() const = 0;
    // The object's size in pixels.
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual void setSize(int32_t width, int32_t height) = 0;
    virtual void setX(double x) = 0;
    virtual void setY(double y) = 0;
    // Clips the object to the field: a rectangle from the field's origin, in twips.
    virtual void setMask(int32_t widthTwips, int32_t heightTwips) = 0;
    virtual void removeMask() = 0;
    // Takes the object and its mask off the field's display node.
    virtual void remove() = 0;
    // The object's instance name (empty for none).
    virtual std::string name() const { return std::string(); }
};

// An image of a field's HTML text: its placeholder character, its attributes as the img tag
// gave them, where it stands beside the lines and its display object.
struct ImageTag {
    enum Align : int32_t { Left = 0, Right = 1 };
    enum State : int32_t { Idle = 0, Waiting = 1, Placed = 2 };

    // Character index of the placeholder (a space carrying the tag's HTML).
    int32_t position { 0 };
    std::string source;
    // The source names an image or movie file: it is loaded as a URL, never as a library name.
    bool knownExtension { false };
    // Pixels; 0 takes the content's own size.
    int32_t width { 0 };
    int32_t height { 0 };
    std::string alternativeText;
    // The link the image stands in (empty for none).
    std::string url;
    std::string target;
    int32_t align { Left };
    int32_t horizontalSpace { 8 };
    int32_t verticalSpace { 8 };
    bool checkPolicyFile { false };
    // Top of the image in text units, and its placement beside the lines being laid out.
    int32_t y { 0 };
    int32_t state { Idle };
    // The paragraph's margin on the image's side when it was placed (pixels).
    int32_t leftMargin { 0 };
    int32_t rightMargin { 0 };
    // No text came before the image in the HTML.
    bool first { false };
    bool hasId { false };
    std::string id;
    // The library name did not give a display object: the source is loaded as a URL.
    bool loadAsURL { false };
    std::unique_ptr<FieldImage> displayObject;

    // ".jpg", ".zkt", ".png" or ".gif" in either case anywhere in the source.
    static bool hasKnownExtension(const std::string& source);
};

} // namespace textfields
