#pragma once

#include "legacy/runtime/TextSnapshot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class SObject;

// How a snapshot finds its container and texts again: by their names (script snapshots; a node
// without a name by its depth) or by their depths (legacy snapshots).
enum class SnapshotLookup { ByName, ByDepth };

// The static text of one container (a clip or a movie root) read once into one string: the
// texts of its static text children in child order, one unit per glyph. The snapshot keeps
// neither the container nor its children: it keeps the path from a root node to the container
// and each text's name or depth, and finds them again for every operation that needs the
// glyphs, so a container that left the tree gives empty answers. Positions follow the texts
// ordered by tab index (child order among equal ones), as selection and hit tests count them.
class StaticTextSnapshot final : public legacy::TextSnapshot {
public:
    // Null when the container is no clip or movie root, lies more than 32 steps below the
    // root, or the text of one of its static texts cannot be read. Making a snapshot clears the
    // selection of every text it covers. Without a root the path starts at the display list's
    // root node, or off any display list at the container's topmost ancestor.
    static std::unique_ptr<StaticTextSnapshot> create(SObject& container, SObject* root, SnapshotLookup lookup);
    // Clears the selection of the texts it covers, when they can still be found.
    ~StaticTextSnapshot() override;

    // Whether the container had any static text child.
    bool hasTexts() const { return !m_items.empty(); }

    int32_t charCount() const override { return int32_t(m_text.size()); }
    std::u16string text(int32_t first, int32_t last, bool lineEndings) override;
    int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive) override;
    void setSelected(int32_t first, int32_t last, bool selected) override;
    bool isSelected(int32_t first, int32_t last) override;
    std::u16string selectedText(bool lineEndings) override;
    int32_t hitTestTextNearPos(double x, double y, double maxDistance) override;
    void setSelectColor(uint32_t color) override;
    bool textRunInfo(int32_t first, int32_t last, std::vector<legacy::TextRunInfo>* runs) override;

private:
    struct Key {
        int32_t depth { 0 };
        std::string name;
        bool named { false };
    };
    struct Item {
        Key key;
        int32_t length { 0 };
        int32_t tabIndex { -1 };
    };

    StaticTextSnapshot() = default;
    Key keyOf(const SObject& node) const;
    SObject* findChild(SObject& parent, const Key& key, bool staticTextOnly) const;
    SObject* findContainer() const;
    SObject* findText(SObject& container, const Item& item) const;
    void clearSelections();
    // Calls visit(node, item, from, to) for each text's part of the clamped range, the
    // positions counted within the text.
    template <typename Visit> void forRange(int32_t first, int32_t last, Visit visit);

    std::weak_ptr<SObject> m_root;
    std::vector<Key> m_path;
    std::vector<Item> m_items;
    std::u16string m_text;
    SnapshotLookup m_lookup { SnapshotLookup::ByName };
};

} // namespace movie
