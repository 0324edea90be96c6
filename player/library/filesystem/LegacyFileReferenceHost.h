#pragma once

#include "legacy/runtime/FileReferenceHost.h"
#include "player/library/filesystem/FileMessages.h"
#include "player/security/SecurityForward.h"

#include <memory>
#include <string>
#include <vector>

namespace player {

class LegacyFileUpload;
class PlayerAvmCore;

// The player's file dialogs and transfers as the legacy engine's FileReference and
// FileReferenceList use them, for the code of one legacy movie (its security context): the
// administrator's settings, the networking mode and the user's action as the script engine's
// FileReference reads them; the player's one file dialog (this host shows none: a browse ends as
// cancelled); the device's answer to downloads (an alert, nothing downloaded); uploads of a picked
// file as a multipart form through the host's read streams, once the target server allows them.
class LegacyFileReferenceHost final : public legacy::FileReferenceHost {
public:
    LegacyFileReferenceHost(PlayerAvmCore& core, SecurityContext& movie);
    ~LegacyFileReferenceHost() override;
    LegacyFileReferenceHost(const LegacyFileReferenceHost&) = delete;
    LegacyFileReferenceHost& operator=(const LegacyFileReferenceHost&) = delete;

    bool downloadsBlocked() override;
    bool uploadsBlocked() override;
    bool localFileReadDisabled() override;
    bool networkingDisabled() override;
    bool userActionAllowed() override;
    std::string resolveURL(const std::string& url) override;
    bool isWebURL(const std::string& resolved) override;
    bool mayLoad(const std::string& resolved) override;
    bool browse(bool multiple, const std::vector<legacy::FileTypeFilter>& filters,
        std::function<void(const std::vector<std::string>& paths)> chosen) override;
    int32_t startDownload(const std::string& url, const std::string& defaultName) override;
    void startUpload(const legacy::FileUploadRequest& request, const std::shared_ptr<legacy::FileUploadEvents>& events) override;
    void cancelUpload(legacy::FileUploadEvents& events) override;

private:
    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
    // The uploads that may still report (those that ended are let go of at the next start).
    std::vector<std::shared_ptr<LegacyFileUpload>> m_uploads;
    // Declared after the uploads: it goes first, so that no failure it carries runs late.
    FileMessages m_messages;
    // Tells the dialog's answer whether the host still lives.
    std::shared_ptr<bool> m_alive;
};

} // namespace player
