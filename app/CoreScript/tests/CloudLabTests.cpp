// The cloud lab's classes in the headless player: identifiers, the multipart form, a send's end
// told through Uploader.evts (no server set, a server not reached over HTTPS, a refused
// connection), and the catalogue applied to the database only when it reads whole.

#include "LabScripts.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace player::testing {
namespace {

const std::string kCode = "id1_400_520_iDevice_Beaker1_cDevice_false_H2O~100~25~1^_Beaker(250mL)1*$a&b=c?d#e$0$25$1$1$1";

class LabCloud : public LabModelScripts {
protected:
    Atom cls(const char* name) { return get(global->toAtom(), name); }
    // A send of the code, its end traced: "complete" or the failure's text.
    std::string send(const std::string& address, const std::string& object = "0A1B2C3D-0000-4000-8000-000000000000")
    {
        platform.traceLines.clear();
        inPlayer([&] {
            set(cls("cCloudLab"), "serverAddress", str(address));
            Atom events = get(cls("Uploader"), "evts");
            call(events, "addEventListener", { str("complete"), definition("trace") });
            call(events, "addEventListener", { str("ioError"), get(timeline()->toAtom(), "onErrorEvent") });
            call(cls("Uploader"), "iSend", { str(kCode), str(object) });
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
    glimt::testing::RefusingLoopbackPort refusing;
    const Case cases[] = {
        { "", "error ioError No cloud-lab server is set" },
        { "http://127.0.0.1:9", "error ioError The cloud-lab server is not an HTTPS address: http://127.0.0.1:9" },
        { "https://127.0.0.1:" + std::to_string(refusing.port()), "error ioError The lab could not be sent (Error #2032" },
    };
    for (const Case& c : cases) {
        std::string line = send(c.address);
        EXPECT_EQ(line.rfind(c.message, 0), 0u) << line;
    }
}

// Sends over TLS to the loopback recorder, its certificate made by openssl req: the fields
// arrive whole (read back by Python's email package); a 404 and a certificate the player does
// not trust each end the flow with a message.
TEST_F(LabCloud, SendsReachTheRecorderOverTls)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-cloudlab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : { "trusted", "stranger" }) {
        std::string command = std::string("cd ") + folder
            + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
              " -addext subjectAltName=IP:127.0.0.1 -keyout "
            + name + ".key -out " + name + ".pem 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    urlStreams.streams.setTrustedCertificatesFile(folder + "/trusted.pem");
    struct Case {
        const char* certificate;
        const char* object;
        const char* outcome; // the start of the traced end
        bool recorded;
    };
    const Case cases[] = {
        { "trusted", "0A1B2C3D-0000-4000-8000-000000000000", "[Event type=\"complete\"", true },
        { "trusted", "missing", "error ioError ", true },
        { "stranger", "0A1B2C3D-0000-4000-8000-000000000000", "error ioError The lab could not be sent (", false },
    };
    for (const Case& c : cases) {
        std::string record = folder + "/record.txt";
        std::filesystem::remove(record);
        PeerProcess peer({ "/usr/bin/python3", std::string(GLIMT_LAB_SCRIPT_TEST_DIR) + "/cloud_lab_peer.py",
                             folder + "/" + c.certificate + ".pem", folder + "/" + c.certificate + ".key", record },
            "PORT ");
        ASSERT_GT(peer.port(), 0);
        std::string line = send("https://127.0.0.1:" + std::to_string(peer.port()), c.object);
        EXPECT_EQ(line.rfind(c.outcome, 0), 0u) << c.certificate << " " << c.object << ": " << line;
        std::ifstream in(record);
        std::stringstream fields;
        fields << in.rdbuf();
        if (c.recorded) {
            std::string text = fields.str();
            EXPECT_EQ(text.substr(0, text.find("id=")),
                std::string("act=csend\nobject=") + c.object + "\ncontent=" + kCode + "\n")
                << text;
        } else {
            EXPECT_TRUE(fields.str().empty());
        }
    }
    std::filesystem::remove_all(folder);
}

// The thumbnail: a source that cannot be drawn is the draw's own error (2005); without a server nothing
// is sent and the reason is traced; a refused connection is traced too.
TEST_F(LabCloud, TheThumbnailNeedsASourceAndAServer)
{
    glimt::testing::RefusingLoopbackPort refusing;
    inPlayer([&] {
        Atom uploader = cls("Uploader");
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[] = { uploader, pondrak::nullObjectAtom, str("lab") };
            core->toplevel()->callFunction(get(uploader, "iUploadThumb"), 2, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_NE(report.message.find("Error #2005"), std::string::npos) << report.message;
        set(cls("cCloudLab"), "serverAddress", str(""));
        platform.traceLines.clear();
        Atom shape = construct("glimt.display.Sprite", {});
        call(uploader, "iUploadThumb", { shape, str("lab 1") });
        EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "No cloud-lab server is set" }));
        set(cls("cCloudLab"), "serverAddress", str("https://127.0.0.1:" + std::to_string(refusing.port())));
        platform.traceLines.clear();
        call(uploader, "iUploadThumb", { shape, str("lab 1") });
    });
    finishLoads([&] { return !platform.traceLines.empty(); });
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.front().rfind("The thumbnail could not be sent (Error #2032", 0), 0u) << platform.traceLines.front();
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
