/*
 * Runs each shader job as horizontal bands on a pool of threads and returns finished jobs in the
 * order they were added. An added job stays in one shared list while every worker runs the band
 * matching its own index and then sets its bit in the job's done mask. The list, the masks and the
 * stop flag change only under the manager's lock; bands and completions run outside it. A job
 * needs a successful allocate() before it is added, otherwise its bands return at once and it
 * comes back without a buffer.
 */
#include "bitmap/ShaderJobs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimt::bitmap {

void ShaderJobWork::AlignedFree::operator()(uint8_t* p) const
{
    std::free(p);
}

ShaderJobWork::ShaderJobWork(std::shared_ptr<const ShaderProgram> program, const ShaderTextureTable& inputs,
    const ShaderHost* host, ShaderJobOutput output, int width, int height, uint32_t stride)
    : m_program(std::move(program))
    , m_inputs(inputs)
    , m_host(host)
    , m_output(output)
    , m_width(width)
    , m_height(height)
    , m_stride(stride)
{
}

bool ShaderJobWork::allocate()
{
    if (m_width <= 0 || m_width >= kSizeLimit || m_height <= 0 || m_height >= kSizeLimit || m_stride == 0)
        return false;
    size_t bytes = size_t(m_height) * m_stride + 64;
    // aligned_alloc wants a size that is a multiple of the alignment: height 3 with stride 20
    // gives 124, rounded up to 128.
    bytes = (bytes + 15) & ~size_t(15);
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(16, bytes));
    if (!memory)
        return false;
    std::memset(memory, 0, bytes);
    m_buffer.reset(memory);
    return true;
}

void ShaderJobWork::runBand(int index, int workers)
{
    // Neighbouring bands share the same division, so they meet without gap or overlap: height 10
    // over 4 workers gives rows 0-1, 2-4, 5-6 and 7-9. With fewer rows than workers some bands are
    // empty.
    const int first = int(int64_t(m_height) * index / workers);
    const int end = int(int64_t(m_height) * (index + 1) / workers);
    if (first >= end || !m_buffer || !m_program)
        return;
    ShaderTextureTable textures = m_inputs;
    uint32_t format = m_output == ShaderJobOutput::Pixels
        ? ShaderTexture::formatWord(ShaderPixelKind::Bytes, 4, m_stride)
        : ShaderTexture::formatWord(ShaderPixelKind::Floats, uint32_t(m_program->outputChannels()), m_stride);
    // The band's own rows only, so that nothing the program does reaches another band.
    textures[0] = { int16_t(m_width), int16_t(end - first), format, m_buffer.get() + size_t(first) * m_stride };
    auto interpreter = createShaderInterpreters(m_host, m_program, textures, false);
    ShaderSlotState& output = interpreter->slot(0);
    output.offsetX = -0.5f;
    output.offsetY = -0.5f;
    interpreter->setProgressCounter(&m_rowsDone);
    interpreter->setCancelFlag(&m_cancelled);
    // Texture 0 starts at the band's own first row, so the y position has to carry `first` for the
    // program to see coordinates of the whole job.
    interpreter->runPlaced(0, float(first), m_width, end - first);
}

ShaderJobManager::ShaderJobManager(int workers)
{
    if (workers <= 0)
        workers = int(std::max(1u, std::thread::hardware_concurrency()));
    m_workerCount = std::min(workers, kMaxWorkers);
    // One bit per worker, so 4 workers give 0xF. The cap of 16 keeps the shift within 32 bits.
    m_allWorkersMask = (1u << m_workerCount) - 1;
}

ShaderJobManager::~ShaderJobManager()
{
    shutdown();
}

void ShaderJobManager::add(std::shared_ptr<ShaderJobWork> job)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopping)
        return;
    job->m_doneMask = 0;
    m_jobs.push_back(std::move(job));
    startWorkers();
}

// Under the lock. Threads start on first use and then sleep between jobs.
void ShaderJobManager::startWorkers()
{
    if (m_threads.empty()) {
        for (int i = 0; i < m_workerCount; ++i)
            m_threads.emplace_back([this, i] { workerMain(i); });
    }
    m_wake.notify_all();
}

void ShaderJobManager::workerMain(int index)
{
    const uint32_t bit = 1u << index;
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        // The first job this worker has not done, which may be behind one that others are still
        // working on.
        auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [bit](const auto& j) { return !(j->m_doneMask & bit); });
        if (job == m_jobs.end()) {
            m_wake.wait(lock);
            continue;
        }
        // This reference keeps the job alive while unlocked, when shutdown() may clear the list
        // and add() may invalidate the iterator.
        std::shared_ptr<ShaderJobWork> work = *job;
        lock.unlock();
        work->runBand(index, m_workerCount);
        lock.lock();
        // Set only after the band has returned; taking the lock also makes its pixels visible to
        // the thread that collects the job.
        work->m_doneMask |= bit;
        m_bandDone.notify_all();
    }
}

// Under the lock: unlinks the finished jobs at the head of the list.
void ShaderJobManager::takeFinished(std::vector<std::shared_ptr<ShaderJobWork>>& finished)
{
    while (!m_jobs.empty() && m_jobs.front()->m_doneMask == m_allWorkersMask) {
        finished.push_back(std::move(m_jobs.front()));
        m_jobs.pop_front();
    }
}

void ShaderJobManager::poll(const Completion& complete)
{
    std::vector<std::shared_ptr<ShaderJobWork>> finished;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        takeFinished(finished);
    }
    handBack(finished, complete);
}

void ShaderJobManager::finishAll(const Completion& complete)
{
    std::vector<std::shared_ptr<ShaderJobWork>> finished;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_bandDone.wait(lock, [this] {
            return std::all_of(m_jobs.begin(), m_jobs.end(), [this](const auto& j) { return j->m_doneMask == m_allWorkersMask; });
        });
        takeFinished(finished);
    }
    handBack(finished, complete);
}

// Without the lock: a completion may add the next job. A cancelled job comes back without its
// buffer, so that its owner lets go of it.
void ShaderJobManager::handBack(const std::vector<std::shared_ptr<ShaderJobWork>>& finished, const Completion& complete)
{
    for (const auto& job : finished) {
        job->markAllRowsDone();
        // Every worker has finished with the job by now, so none can still be writing to the
        // buffer.
        if (job->isCancelled())
            job->releaseBuffer();
        complete(job);
    }
}

void ShaderJobManager::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.clear();
        m_stopping = true;
        m_wake.notify_all();
    }
    // Joined without the lock, since a worker must retake it to leave its loop.
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

bool ShaderJobManager::isIdle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs.empty();
}

} // namespace glimt::bitmap
