#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pondrak {

class PoolObject;

// Namespace kinds as the engine core numbers them.
enum class NamespaceKind : uint8_t {
    Public = 0,
    Protected = 1,
    PackageInternal = 2,
    Private = 3,
    Explicit = 4,
    StaticProtected = 5
};

// The identity of a namespace as the loader compares it: kind and URI, and for a private
// namespace the constant that made it (private namespaces are never shared). The loader
// keys its definition tables by it until the core's interned namespaces and binding
// tables take over.
struct NamespaceKey {
    NamespaceKind kind { NamespaceKind::Public };
    std::string_view uri;
    const PoolObject* privatePool { nullptr };
    uint32_t privateIndex { 0 };

    bool operator==(const NamespaceKey&) const = default;
};

// A name in one namespace.
struct QualifiedName {
    std::string_view name;
    NamespaceKey ns;

    bool operator==(const QualifiedName&) const = default;
    std::string describe() const;
};

struct QualifiedNameHash {
    size_t operator()(const QualifiedName& q) const
    {
        size_t h = std::hash<std::string_view>()(q.name);
        h = h * 31 + std::hash<std::string_view>()(q.ns.uri);
        h = h * 31 + static_cast<size_t>(q.ns.kind);
        h = h * 31 + std::hash<const void*>()(q.ns.privatePool) + q.ns.privateIndex;
        return h;
    }
};

} // namespace pondrak
