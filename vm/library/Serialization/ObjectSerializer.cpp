#include "vm/library/Serialization/ObjectSerializer.h"

#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"

namespace pondrak::serialization {

namespace {

void checkEncoding(Toplevel* toplevel, uint32_t objectEncoding)
{
    if (objectEncoding < 3)
        toplevel->throwArgumentError(kInvalidArgumentError, "objectEncoding");
}

} // namespace

Atom readObject(Toplevel* toplevel, uint32_t objectEncoding, DataInput& source, SerializationHooks* hooks)
{
    checkEncoding(toplevel, objectEncoding);
    Amf3Reader reader(source, toplevel, hooks);
    return reader.readAtom();
}

void writeObject(Toplevel* toplevel, uint32_t objectEncoding, DataOutput& target, Atom value, SerializationHooks* hooks)
{
    checkEncoding(toplevel, objectEncoding);
    Amf3Writer writer(target, toplevel, hooks);
    writer.writeAtom(value);
}

} // namespace pondrak::serialization
