#include "player/script/PlayerSerialization.h"

#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"

namespace player {

pondrak::Atom PlayerSerializationHost::readAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataInput& source)
{
    pondrak::serialization::Amf0Reader reader(source, toplevel);
    return reader.readAtom();
}

void PlayerSerializationHost::writeAmf0(
    pondrak::Toplevel* toplevel, pondrak::serialization::DataOutput& target, pondrak::Atom value)
{
    pondrak::serialization::Amf0Writer writer(target, toplevel);
    writer.writeAtom(value);
}

PlayerSerializationHost& PlayerSerializationHost::instance()
{
    static PlayerSerializationHost host;
    return host;
}

} // namespace player
