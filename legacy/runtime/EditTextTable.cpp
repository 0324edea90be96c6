#include "legacy/runtime/EditTextTable.h"

namespace legacy {

void EditTextTable::addField(const std::string& key, BoundTextField* field)
{
    auto found = m_fields.find(key);
    field->nextBound = found == m_fields.end() ? nullptr : found->second;
    m_fields[key] = field;
}

void EditTextTable::removeField(const std::string& key, BoundTextField* field)
{
    auto found = m_fields.find(key);
    if (found == m_fields.end())
        return;
    if (found->second == field) {
        if (field->nextBound)
            found->second = field->nextBound;
        else
            m_fields.erase(found);
        field->nextBound = nullptr;
        return;
    }
    for (BoundTextField* walk = found->second; walk->nextBound; walk = walk->nextBound) {
        if (walk->nextBound == field) {
            walk->nextBound = field->nextBound;
            field->nextBound = nullptr;
            return;
        }
    }
}

BoundTextField* EditTextTable::first(const std::string& key) const
{
    auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : found->second;
}

} // namespace legacy
