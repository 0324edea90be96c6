// The enhanced mode and the selecting input: the mode's generations, the device's input while
// the mode is off or the host gave no voice input, the shared voice input while it is on, and
// the shared input taken by a second microphone leaving the first lost.

#include "media/capture/EnhancedMicrophone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace enhanced_microphone_test {

using media::EnhancedMicrophoneManager;
using media::PlatformMicrophoneInput;

// An input whose blocks are filled with its mark, its opens and closes logged.
class MarkedInput final : public PlatformMicrophoneInput {
public:
    MarkedInput(int16_t mark, std::vector<std::string>& log)
        : m_mark(mark)
        , m_log(log)
    {
    }
    bool open(int32_t sampleRate, int32_t blockSamples) override
    {
        m_log.push_back("open " + std::to_string(m_mark) + " " + std::to_string(sampleRate));
        m_block = blockSamples;
        return true;
    }
    void close() override
    {
        if (m_block)
            m_log.push_back("close " + std::to_string(m_mark));
        m_block = 0;
    }
    bool read(int16_t* destination) override
    {
        if (!m_block)
            return false;
        std::fill(destination, destination + m_block, m_mark);
        return true;
    }
    bool hasOwnEchoCancellation() const override { return m_mark == kShared; }

    static constexpr int16_t kShared = 99;

private:
    int16_t m_mark;
    std::vector<std::string>& m_log;
    int32_t m_block { 0 };
};

class EnhancedMode : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager.setEnhanced(false);
        manager.setSharedInputFactory({});
    }
    std::unique_ptr<PlatformMicrophoneInput> device(int16_t mark)
    {
        return manager.selectingInput(std::make_unique<MarkedInput>(mark, log));
    }
    void giveSharedInput()
    {
        manager.setSharedInputFactory([this] {
            ++sharedMade;
            return std::make_unique<MarkedInput>(MarkedInput::kShared, log);
        });
    }
    static int16_t firstSample(PlatformMicrophoneInput& input)
    {
        int16_t block[4] = { 0, 0, 0, 0 };
        return input.read(block) ? block[0] : int16_t(-1);
    }

    EnhancedMicrophoneManager& manager { EnhancedMicrophoneManager::instance() };
    std::vector<std::string> log;
    int sharedMade { 0 };
};

TEST_F(EnhancedMode, ChangesStartGenerations)
{
    uint64_t start = manager.generation();
    EXPECT_FALSE(manager.setEnhanced(false));
    EXPECT_EQ(manager.generation(), start);
    EXPECT_TRUE(manager.setEnhanced(true));
    EXPECT_FALSE(manager.setEnhanced(true));
    EXPECT_TRUE(manager.enhanced());
    EXPECT_EQ(manager.generation(), start + 1);
    EXPECT_TRUE(manager.setEnhanced(false));
    EXPECT_EQ(manager.generation(), start + 2);
}

// Which input an open takes, by the mode and whether the host gave a voice input.
TEST_F(EnhancedMode, AnOpenFollowsTheMode)
{
    struct Case {
        bool enhanced;
        bool shared;
        int16_t heard;
        bool echoCancelled;
    };
    const Case cases[] = {
        { false, false, 1, false },
        { true, false, 1, false },
        { false, true, 1, false },
        { true, true, MarkedInput::kShared, true },
    };
    for (const Case& c : cases) {
        manager.setSharedInputFactory({});
        if (c.shared)
            giveSharedInput();
        manager.setEnhanced(c.enhanced);
        std::unique_ptr<PlatformMicrophoneInput> input = device(1);
        ASSERT_TRUE(input->open(8000, 4));
        EXPECT_EQ(firstSample(*input), c.heard) << c.enhanced << c.shared;
        EXPECT_EQ(input->hasOwnEchoCancellation(), c.echoCancelled);
        EXPECT_FALSE(input->isLost());
        input->close();
    }
}

// One shared input, made once: a second microphone that opens while the mode is on takes it,
// and the first reads nothing more and reports itself lost; closing gives the input back.
TEST_F(EnhancedMode, ASecondMicrophoneTakesTheSharedInput)
{
    giveSharedInput();
    manager.setEnhanced(true);
    std::unique_ptr<PlatformMicrophoneInput> first = device(1);
    std::unique_ptr<PlatformMicrophoneInput> second = device(2);
    ASSERT_TRUE(first->open(8000, 4));
    EXPECT_EQ(firstSample(*first), MarkedInput::kShared);
    ASSERT_TRUE(second->open(16000, 4));
    EXPECT_EQ(sharedMade, 1);
    EXPECT_EQ(firstSample(*second), MarkedInput::kShared);
    EXPECT_EQ(firstSample(*first), -1);
    EXPECT_TRUE(first->isLost());
    EXPECT_FALSE(second->isLost());
    // The first closing does not close the second's input.
    first->close();
    EXPECT_EQ(firstSample(*second), MarkedInput::kShared);
    second->close();
    EXPECT_EQ(log, std::vector<std::string>({ "open 99 8000", "close 99", "open 99 16000", "close 99" }));
    // Reopened with the mode off, the first captures from its device again.
    manager.setEnhanced(false);
    ASSERT_TRUE(first->open(8000, 4));
    EXPECT_EQ(firstSample(*first), 1);
    EXPECT_FALSE(first->isLost());
}

} // namespace enhanced_microphone_test
