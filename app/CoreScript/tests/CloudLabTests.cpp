// The cloud lab's classes in the headless player: identifiers, the multipart form, a send's end
// told through Uploader.evts (no server set, a server not reached over HTTPS, a refused
// connection), and the catalogue applied to the database only when it reads whole.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <string>

namespace player::testing {
namespace {

class LabCloud : public LabModelScripts {
protected:
    Atom cls(const char* name) { return get(global->toAtom(), name); }
    // A send of the code, its end traced: "complete" or the failure's text.
    std::string send(const std::string& address)
    {
        platform.traceLines.clear();
        inPlayer([&] {
            set(cls("cCloudLab"), "serverAddress", str(address));
            Atom events = get(cls("Uploader"), "evts");
            call(events, "addEventListener", { str("complete"), definition("trace") });
            call(events, "addEventListener", { str("ioError"), get(timeline()->toAtom(), "onErrorEvent") });
            call(cls("Uploader"), "iSend", { str("$$0$25$1$1$1"), str("0A1B2C3D-0000-4000-8000-000000000000") });
        });
        finishLoads([&] { return !platform.traceLines.empty(); });
        return platform.traceLines.empty() ? std::string("(nothing)") : platform.traceLines.front();
    }
};

TEST_F(LabCloud, IdentifiersHaveTheirForm)
{
    inPlayer([&] {
        std::string first = textOf(call(cls("UIDUtil"), "createUID"));
        std::string second = textOf(call(cls("UIDUtil"), "createUID"));
        ASSERT_EQ(first.size(), 36u);
        EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << first;
        for (size_t k : { 8, 13, 18, 23 })
            EXPECT_EQ(first[k], '-') << first;
        EXPECT_EQ(first[14], '4') << first;
        EXPECT_NE(first, second);
    });
}

TEST_F(LabCloud, TheFormIsWrittenIntoItsByteArray)
{
    inPlayer([&] {
        Atom form = make("MsMultiPartFormData", {});
        std::string b = textOf(get(form, "Boundary"));
        EXPECT_EQ(b, std::string(27, '-') + "7db1851cd1158");
        call(form, "AddFormField", { str("act"), str("1") });
        Atom bytes = call(form, "GetFormData");
        EXPECT_EQ(textOf(call(bytes, "toString")), "--" + b + "\r\nContent-Disposition: form-data; name=\"act\"\r\n\r\n1\r\n");
        Atom file = construct("glimt.utils.ByteArray", {});
        call(file, "writeUTFBytes", { str("JPG") });
        call(form, "AddStreamFile", { str("fileUpload"), str("lab.jpg"), file });
        call(form, "PrepareFormData");
        EXPECT_EQ(textOf(call(bytes, "toString")),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"act\"\r\n\r\n1\r\n--" + b
                + "\r\nContent-Disposition: form-data; name=\"fileUpload\"; filename=\"lab.jpg\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nJPG\r\n--"
                + b + "--");
        EXPECT_EQ(call(form, "GetFormData"), bytes);
    });
}

// Every way a send can fail ends the share flow with a message.
TEST_F(LabCloud, AFailedSendEndsWithAMessage)
{
    struct Case {
        std::string address;
        const char* message; // the start of the traced failure
    };
    const Case cases[] = {
        { "", "error ioError No cloud-lab server is set" },
        { "http://127.0.0.1:9", "error ioError The cloud-lab server is not an HTTPS address: http://127.0.0.1:9" },
        { "https://127.0.0.1:" + std::to_string(closedPort()), "error ioError The lab could not be sent (Error #2032" },
    };
    for (const Case& c : cases) {
        std::string line = send(c.address);
        EXPECT_EQ(line.rfind(c.message, 0), 0u) << line;
    }
}

// A catalogue that reads whole gives the database its version, substances and reactions; one
// that does not is traced and applies nothing.
TEST_F(LabCloud, TheCatalogueIsAppliedOnlyWhenItReadsWhole)
{
    const std::string substance = "Xq2~Xq<sub>2</sub>~0~Organic~1~2~3~4~-183~-89~30~0";
    inPlayer([&] {
        Atom domain = labWithData();
        Atom db = get(domain, "cDbs");
        Atom catalogue = make("cCloudLab", {});
        call(catalogue, "iSetPan", { make("Object", {}), db });
        Atom loader = construct("glimt.net.URLLoader", {});
        set(catalogue, "cDbLoader", loader);
        // A molar mass that is no number.
        set(loader, "data", str("A|121|0|Xq2~Xq~0~Organic~1~2~3~4~-183~-89~heavy~0||"));
        platform.traceLines.clear();
        call(catalogue, "cDbLoaded", { pondrak::nullObjectAtom });
        EXPECT_TRUE(pondrak::isNullOrUndefined(entry(get(db, "SDb"), "Xq2")));
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_EQ(platform.traceLines.back().rfind("The cloud-lab catalogue was refused (", 0), 0u) << platform.traceLines.back();
        set(loader, "data", str("A|121|0|" + substance + "||"));
        call(catalogue, "cDbLoaded", { pondrak::nullObjectAtom });
        EXPECT_FALSE(pondrak::isNullOrUndefined(entry(get(db, "SDb"), "Xq2")));
        set(loader, "data", pondrak::nullObjectAtom);
        call(catalogue, "cDbLoaded", { pondrak::nullObjectAtom }); // nothing loaded: nothing happens
    });
}

} // namespace
} // namespace player::testing
