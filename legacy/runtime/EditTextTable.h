#pragma once

#include <string>
#include <unordered_map>

namespace legacy {

// The part of a text field that the table of bound fields links through; the text field engine's
// fields derive from it.
struct BoundTextField {
    BoundTextField* nextBound { nullptr };
};

// The player's table of text fields bound to variables: from a bound-variable key to the first field
// bound to it; the other fields of the key follow through nextBound.
class EditTextTable {
public:
    void addField(const std::string& key, BoundTextField* field);
    void removeField(const std::string& key, BoundTextField* field);
    BoundTextField* first(const std::string& key) const;
    bool empty() const { return m_fields.empty(); }

private:
    std::unordered_map<std::string, BoundTextField*> m_fields;
};

} // namespace legacy
