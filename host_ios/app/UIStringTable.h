#pragma once

#include "text/fields/RichEditHost.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The texts of the player's own user interface (the editing menu of text fields: cut, copy,
// paste and the like), read once from "ContentUIText.xml" of the runtime's resource bundle:
//   <asf><str name="id"><val>text</val></str>...</asf>
// A later entry of an id replaces an earlier one; with several val children the last wins.
namespace hostios {

class UIStringTable final : public textfields::EditMenuStrings {
public:
    // Where the file comes from.
    class Loader {
    public:
        virtual ~Loader() = default;
        // False when the bundle has no such file.
        virtual bool path(std::string& path) = 0;
        virtual bool size(const std::string& path, uint64_t& size) = 0;
        // False when the file is larger than the capacity or cannot be read.
        virtual bool read(const std::string& path, char* buffer, size_t capacity, size_t& length) = 0;
    };
    // The file of the runtime's bundle (QORBundle), read from disk.
    static std::unique_ptr<Loader> bundleLoader();

    // The process-wide table over the bundle's file, made on first use; releaseInstance forgets
    // it when the runtime shuts down.
    static UIStringTable& instance();
    static void releaseInstance();

    explicit UIStringTable(std::unique_ptr<Loader>);
    // The text of the id; empty when the id is absent or the file is unusable (a failed load is
    // tried again by the next lookup).
    std::string lookup(const std::string& id);
    bool isLoaded() const { return m_loaded; }
    // The editing menu's captions of text fields come from the table.
    std::string caption(const std::string& id) override { return lookup(id); }

private:
    bool load();

    std::unique_ptr<Loader> m_loader;
    std::map<std::string, std::string> m_entries;
    bool m_loaded { false };
};

} // namespace hostios
