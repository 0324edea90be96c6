"""Interning of constants into the tables of a block under construction."""

from . import abc as A
from .encoding import double_to_bits
from .errors import ToolError


class PoolBuilder:
    def __init__(self, abc):
        self.abc = abc
        self._maps = {name: {} for name in A.POOL_NAMES}
        self._private_count = 0

    def _intern(self, pool, key, make):
        table = self._maps[pool]
        if key not in table:
            entries = self.abc.pool(pool)
            entries.append(make())
            table[key] = len(entries)
        return table[key]

    def int(self, value):
        if not -0x80000000 <= value <= 0x7FFFFFFF:
            raise ToolError(f"{value} does not fit in an int")
        return self._intern("int", value, lambda: value)

    def uint(self, value):
        if not 0 <= value <= 0xFFFFFFFF:
            raise ToolError(f"{value} does not fit in a uint")
        return self._intern("uint", value, lambda: value)

    def double(self, value):
        bits = double_to_bits(value) if isinstance(value, float) else value
        return self._intern("double", bits, lambda: bits)

    def string(self, text):
        raw = text.encode("utf-8", "surrogatepass") if isinstance(text, str) else text
        return self._intern("string", raw, lambda: raw)

    def namespace(self, kind, uri):
        """A namespace of the given kind; uri None makes one without a name."""
        name = 0 if uri is None else self.string(uri)
        return self._intern("namespace", (kind, name), lambda: A.Namespace(kind, name))

    def private_namespace(self, uri):
        """Private namespaces are distinct entries even with the same name."""
        name = self.string(uri)
        self._private_count += 1
        entries = self.abc.namespaces
        entries.append(A.Namespace(A.NS_PRIVATE, name))
        self._maps["namespace"][("private", self._private_count)] = len(entries)
        return len(entries)

    def nsset(self, members):
        key = tuple(members)
        return self._intern("nsset", key, lambda: list(key))

    def qname(self, ns, name, attribute=False):
        kind = A.MN_QNAME_A if attribute else A.MN_QNAME
        name_index = 0 if name is None else self.string(name)
        return self._intern("multiname", (kind, ns, name_index), lambda: A.Multiname(kind, ns=ns, name=name_index))

    def multiname(self, nsset, name, attribute=False):
        kind = A.MN_MULTINAME_A if attribute else A.MN_MULTINAME
        name_index = 0 if name is None else self.string(name)
        return self._intern("multiname", (kind, nsset, name_index),
                            lambda: A.Multiname(kind, name=name_index, nsset=nsset))

    def multiname_late(self, nsset, attribute=False):
        kind = A.MN_MULTINAME_LA if attribute else A.MN_MULTINAME_L
        return self._intern("multiname", (kind, nsset), lambda: A.Multiname(kind, nsset=nsset))

    def rtqname(self, name, attribute=False):
        kind = A.MN_RTQNAME_A if attribute else A.MN_RTQNAME
        name_index = 0 if name is None else self.string(name)
        return self._intern("multiname", (kind, name_index), lambda: A.Multiname(kind, name=name_index))

    def rtqname_late(self, attribute=False):
        kind = A.MN_RTQNAME_LA if attribute else A.MN_RTQNAME_L
        return self._intern("multiname", (kind,), lambda: A.Multiname(kind))

    def typename(self, base, params):
        key = (A.MN_TYPENAME, base, tuple(params))
        return self._intern("multiname", key, lambda: A.Multiname(A.MN_TYPENAME, base=base, params=list(params)))

    def metadata(self, name, items):
        """Metadata entries are interned by content so that shared tags are written once."""
        name_index = self.string(name)
        item_indexes = tuple((0 if k is None else self.string(k), self.string(v)) for k, v in items)
        for i, meta in enumerate(self.abc.metadata):
            if meta.name == name_index and tuple(meta.items) == item_indexes:
                return i
        self.abc.metadata.append(A.Metadata(name_index, list(item_indexes)))
        return len(self.abc.metadata) - 1
