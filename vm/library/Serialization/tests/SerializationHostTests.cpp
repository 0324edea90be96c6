// The host's part of serialisation: object encodings below 3 go to the host's AMF0 reader and
// writer (ArgumentError 1508 without a host), and AMF 3 takes the host's hooks unless the caller
// passes its own.

#include "vm/library/Serialization/tests/SerializationFixture.h"

#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"

#include <string>
#include <vector>

namespace pondrak::test {
namespace {

// An AMF0 stand-in that writes one byte 0x02 and the value's text with a 16-bit length, and
// AMF 3 hooks that write the string "host" as the XML document marker 0x07.
class RecordingHost final : public serialization::SerializationHost, public serialization::SerializationHooks {
public:
    Atom readAmf0(Toplevel* toplevel, serialization::DataInput& source) override
    {
        ++amf0Reads;
        uint8_t header[3] = {};
        source.read(header, 3);
        std::string text(header[1] << 8 | header[2], '\0');
        source.read(text.data(), uint32_t(text.size()));
        return toplevel->core()->internStringLatin1(text.c_str(), int32_t(text.size()))->toAtom();
    }
    void writeAmf0(Toplevel* toplevel, serialization::DataOutput& target, Atom value) override
    {
        ++amf0Writes;
        std::string text = utf8(toplevel->core()->atomToString(value));
        uint8_t header[3] = { 0x02, uint8_t(text.size() >> 8), uint8_t(text.size()) };
        target.write(header, 3);
        target.write(text.data(), uint32_t(text.size()));
    }
    serialization::SerializationHooks* amf3Hooks(Toplevel*) override { return this; }

    bool writeAtom(serialization::Amf3Writer& writer, Atom value) override
    {
        if (utf8(writer.toplevel()->core()->atomToString(value)) != "host")
            return false;
        writer.writeValue(uint8_t(serialization::kXmlDocumentMarker));
        return true;
    }
    bool readAtom(serialization::Amf3Reader& reader, uint8_t marker, Atom& value) override
    {
        if (marker != serialization::kXmlDocumentMarker)
            return false;
        value = reader.toplevel()->core()->internStringLatin1("from the host")->toAtom();
        return true;
    }

    int amf0Reads { 0 };
    int amf0Writes { 0 };
};

class SerializationHostTest : public SerializationFixture {
protected:
    void TearDown() override
    {
        toplevel->setSerializationHost(nullptr);
        SerializationFixture::TearDown();
    }
    // Writes the value with the encoding, then reads it back; the bytes written in written.
    Atom roundTrip(uint32_t encoding, Atom value, std::vector<uint8_t>& written, int32_t& error)
    {
        bytes::ByteStore store;
        serialization::ByteStoreOutput output(store);
        error = raised([&] { serialization::writeObject(toplevel, encoding, output, value); });
        written.assign(store.data(), store.data() + store.length());
        if (error)
            return undefinedAtom;
        store.setPosition(0);
        serialization::ByteStoreInput input(store);
        Atom read = undefinedAtom;
        error = raised([&] { read = serialization::readObject(toplevel, encoding, input); });
        return read;
    }
    Atom str(const char* text) { return core->internStringLatin1(text)->toAtom(); }
    RecordingHost host;
};

TEST_F(SerializationHostTest, EncodingsBelowThreeNeedTheHostsAmf0)
{
    std::vector<uint8_t> written;
    int32_t error = 0;
    for (uint32_t encoding : { 0u, 1u, 2u }) {
        roundTrip(encoding, str("hi"), written, error);
        EXPECT_EQ(error, 1508) << encoding;
        EXPECT_TRUE(written.empty()) << encoding;
    }
    toplevel->setSerializationHost(&host);
    Atom read = roundTrip(0, str("hi"), written, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(written, (std::vector<uint8_t> { 0x02, 0x00, 0x02, 'h', 'i' }));
    EXPECT_EQ(utf8(core->atomToString(read)), "hi");
    EXPECT_EQ(host.amf0Writes, 1);
    EXPECT_EQ(host.amf0Reads, 1);
}

TEST_F(SerializationHostTest, Amf3TakesTheHostsHooks)
{
    std::vector<uint8_t> written;
    int32_t error = 0;
    // Without a host the string is an AMF 3 string.
    roundTrip(3, str("host"), written, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(written, (std::vector<uint8_t> { 0x06, 0x09, 'h', 'o', 's', 't' }));
    toplevel->setSerializationHost(&host);
    Atom read = roundTrip(3, str("host"), written, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(written, (std::vector<uint8_t> { 0x07 }));
    EXPECT_EQ(utf8(core->atomToString(read)), "from the host");
    // Other values go the AMF 3 way, and AMF0 is not asked.
    roundTrip(3, str("other"), written, error);
    EXPECT_EQ(written.front(), 0x06);
    EXPECT_EQ(host.amf0Writes, 0);
}

} // namespace
} // namespace pondrak::test
