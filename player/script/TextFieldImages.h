#pragma once

#include "text/fields/FieldImages.h"

#include <cstdint>
#include <memory>

namespace movie {
class SObject;
}

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

// The display object of an image in a classic text field of a script movie: an instance of the
// library class the source names, or a Loader of the source as a URL (through Loader.load, so
// the URL layer's checks apply), its node a child of the field's node, named by the image's id.
// A library instance is clipped to the field by a Shape child of the field that masks it.
class ScriptFieldImage final : public textfields::FieldImage {
public:
    ScriptFieldImage(PlayerAvmCore& core, movie::SObject& field, movie::SObject& node, bool library);
    ~ScriptFieldImage() override;

    // The image's display object for the tag, or null when neither a class nor a Loader gave one.
    static std::unique_ptr<textfields::FieldImage> create(
        PlayerAvmCore& core, movie::SObject& field, textfields::ImageTag& image);
    // A Loader's content arrived with its size: the field whose image the Loader is takes it.
    static void contentArrived(movie::SObject& loaderNode, int32_t width, int32_t height);

    // The image's node and its script object; null once the node is gone.
    movie::SObject* node() const { return m_node.lock().get(); }
    pondrak::ScriptObject* object() const;

    bool isLibraryInstance() const override { return m_library; }
    bool isSized() const override { return m_sized; }
    int32_t width() const override;
    int32_t height() const override;
    void setSize(int32_t width, int32_t height) override;
    void setX(double x) override;
    void setY(double y) override;
    void setMask(int32_t widthTwips, int32_t heightTwips) override;
    void removeMask() override;
    void remove() override;
    std::string name() const override;

private:
    double readNumber(const char* name) const;
    void writeNumber(const char* name, double value);

    PlayerAvmCore& m_core;
    movie::SObject& m_field;
    // The nodes are held weakly: the field's node may outlive the script core that made them,
    // and the display list keeps a child's script object alive while the node is in the tree.
    std::weak_ptr<movie::SObject> m_node;
    std::weak_ptr<movie::SObject> m_mask;
    bool m_library;
    bool m_sized { false };
};

} // namespace player
