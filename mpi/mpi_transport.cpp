#include "mpi_transport.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"

namespace kelvo_mpi {

using checker::Batch;

namespace {

enum { TAG_BATCH = 1, TAG_STOP = 2 };

// The encoders' allocator over a vector: the encoding is appended to it.
int32_t* grow(uint32_t size, void* context) {
    std::vector<int32_t>& v = *static_cast<std::vector<int32_t>*>(context);
    v.resize(size);
    return v.data();
}

void check(int status, const char* what) {
    if (status != MPI_SUCCESS) throw std::runtime_error(std::string("MPI: ") + what + " failed");
}

// A worker polls the network on every POLL_EVERY-th test of
// mayHaveBatches() or stopRequested(): a probe costs about a microsecond, a
// node's expansion more.
constexpr uint32_t POLL_EVERY = 16;

}  // namespace

MpiTransport::MpiTransport(MPI_Comm comm, uint32_t threads, uint32_t stateSize, uint32_t dim, bool minimalGraph)
    : comm_(comm), threads_(threads), stateSize_(stateSize), dim_(dim), minimalGraph_(minimalGraph) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    rank_ = (uint32_t)rank;
    ranks_ = (uint32_t)size;
    workers_ = ranks_ * threads_;
    queues_ = std::vector<Queue>((size_t)threads_ * workers_);
    waiting_ = std::vector<Waiting>(threads_);
    merged_.resize(threads_);
    sentTo_.assign(ranks_, 0);
    reduce_.assign(ranks_ + 1, 0);
    reduced_.assign(ranks_ + 1, 0);
}

MpiTransport::~MpiTransport() {
    // After finish() nothing is pending; otherwise (an exception on the way)
    // the requests are let go: the process is about to end.
    for (MPI_Request& r : sendRequests_)
        if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
    for (MPI_Request& r : noticeRequests_)
        if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
}

void MpiTransport::enqueue(uint32_t from, uint32_t to, Batch&& batch) const {
    Queue& q = queues_[(size_t)(to - firstWorker()) * workers_ + from];
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.batches.push_back(std::move(batch));
    }
    waiting_[to - firstWorker()].count.fetch_add(1, std::memory_order_release);
}

void MpiTransport::send(uint32_t from, uint32_t to, Batch& batch) {
    const uint32_t owner = rankOf(to);
    if (owner == rank_) {
        enqueue(from, to, std::move(batch));
        batch = Batch();
        return;
    }
    // The message, encoded by the sending thread outside the lock.
    const uint32_t cells = dim_ * dim_;
    std::vector<int32_t> message;
    message.reserve(batch.words.size() / 2 + 3);
    message.push_back((int32_t)from);
    message.push_back((int32_t)to);
    message.push_back((int32_t)batch.records);
    const allocator_t append = {&message, grow, nullptr};
    const int32_t* p = batch.words.data();
    uint64_t words = 0;
    for (uint32_t r = 0; r < batch.records; ++r) {
        const uint32_t head = 3 + (uint32_t)p[2] + stateSize_;
        message.insert(message.end(), p, p + head);
        const size_t before = message.size();
        dbm_writeToMinDBMWithOffset(p + head, dim_, minimalGraph_ ? 1 : 0, 1, append, (uint32_t)before);
        words += message.size() - before;
        p += head + cells;
    }
    const uint32_t records = batch.records;
    batch.clear();

    std::lock_guard<std::mutex> lock(mpi_);
    sendBuffers_.push_back(std::move(message));
    sendRequests_.push_back(MPI_REQUEST_NULL);
    const std::vector<int32_t>& m = sendBuffers_.back();
    check(MPI_Isend(m.data(), (int)m.size(), MPI_INT, (int)owner, TAG_BATCH, comm_, &sendRequests_.back()),
          "MPI_Isend");
    ++sentTo_[owner];
    zonesSent_ += records;
    zoneWords_ += words;
    poll();
}

void MpiTransport::receiveOne(const MPI_Status& status) const {
    int count = 0;
    MPI_Get_count(&status, MPI_INT, &count);
    std::vector<int32_t> words((size_t)count);
    check(MPI_Recv(words.data(), count, MPI_INT, status.MPI_SOURCE, TAG_BATCH, comm_, MPI_STATUS_IGNORE),
          "MPI_Recv");
    if (count < 3) throw std::runtime_error("MPI: a batch message without its header");
    const uint32_t from = (uint32_t)words[0], to = (uint32_t)words[1];
    if (from >= workers_ || rankOf(from) != (uint32_t)status.MPI_SOURCE || to >= workers_ || rankOf(to) != rank_)
        throw std::runtime_error("MPI: a batch message with bad workers");
    Batch b;
    b.records = (uint32_t)words[2];
    b.words = std::move(words);
    enqueue(from, to, std::move(b));
    ++received_;
}

void MpiTransport::poll() const {
    for (;;) {
        int flag = 0;
        MPI_Status status;
        check(MPI_Iprobe(MPI_ANY_SOURCE, TAG_BATCH, comm_, &flag, &status), "MPI_Iprobe");
        if (!flag) break;
        receiveOne(status);
    }
    if (ranks_ > 1 && !stop_.load(std::memory_order_relaxed)) {
        int flag = 0;
        MPI_Status status;
        check(MPI_Iprobe(MPI_ANY_SOURCE, TAG_STOP, comm_, &flag, &status), "MPI_Iprobe");
        if (flag) {
            int32_t word = 0;
            check(MPI_Recv(&word, 1, MPI_INT, status.MPI_SOURCE, TAG_STOP, comm_, MPI_STATUS_IGNORE), "MPI_Recv");
            ++noticesReceived_;
            stop_.store(true, std::memory_order_relaxed);
        }
    }
    // Retire the sends that completed, oldest first (they complete about in
    // order), so that a poll costs little however many are pending.
    while (retired_ < sendRequests_.size()) {
        int done = 0;
        check(MPI_Test(&sendRequests_[retired_], &done, MPI_STATUS_IGNORE), "MPI_Test");
        if (!done) break;
        std::vector<int32_t>().swap(sendBuffers_[retired_]);
        ++retired_;
    }
    if (retired_ == sendRequests_.size()) {
        sendRequests_.clear();
        sendBuffers_.clear();
        retired_ = 0;
    }
}

uint64_t MpiTransport::globalSync(uint64_t localSum) {
    for (uint32_t r = 0; r < ranks_; ++r) reduce_[r] = sentTo_[r];
    reduce_[ranks_] = localSum;
    sentTo_.assign(ranks_, 0);
    check(MPI_Allreduce(reduce_.data(), reduced_.data(), (int)ranks_ + 1, MPI_UINT64_T, MPI_SUM, comm_),
          "MPI_Allreduce");
    owed_ += reduced_[rank_];
    while (received_ < owed_) {
        MPI_Status status;
        check(MPI_Probe(MPI_ANY_SOURCE, TAG_BATCH, comm_, &status), "MPI_Probe");
        receiveOne(status);
    }
    if (!sendRequests_.empty()) {
        check(MPI_Waitall((int)sendRequests_.size(), sendRequests_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
        sendRequests_.clear();
        sendBuffers_.clear();
        retired_ = 0;
    }
    return reduced_[ranks_];
}

// A barrier of the rank's threads; the last to arrive runs the reduction for
// the rank while the others wait, so every thread returns the same sum.
uint64_t MpiTransport::sync(uint32_t, uint64_t value) {
    std::unique_lock<std::mutex> lock(barrier_);
    sum_ += value;
    if (++arrived_ == threads_) {
        const uint64_t local = sum_;
        sum_ = 0;
        arrived_ = 0;
        {
            std::lock_guard<std::mutex> m(mpi_);
            result_ = globalSync(local);
        }
        ++generation_;
        changed_.notify_all();
        return result_;
    }
    const uint64_t generation = generation_;
    changed_.wait(lock, [&] { return generation_ != generation; });
    return result_;
}

void MpiTransport::requestStop() {
    stop_.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mpi_);
    if (noticeSent_) return;
    noticeSent_ = true;
    for (uint32_t r = 0; r < ranks_; ++r) {
        if (r == rank_) continue;
        noticeRequests_.push_back(MPI_REQUEST_NULL);
        check(MPI_Isend(&notice_, 1, MPI_INT, (int)r, TAG_STOP, comm_, &noticeRequests_.back()), "MPI_Isend");
    }
}

void MpiTransport::pollSometimes() const {
    if (ranks_ == 1 || polls_.fetch_add(1, std::memory_order_relaxed) % POLL_EVERY != POLL_EVERY - 1) return;
    std::unique_lock<std::mutex> lock(mpi_, std::try_to_lock);
    if (lock.owns_lock()) poll();
}

bool MpiTransport::stopRequested() const {
    if (stop_.load(std::memory_order_relaxed)) return true;
    pollSometimes();
    return stop_.load(std::memory_order_relaxed);
}

bool MpiTransport::mayHaveBatches(uint32_t to) const {
    pollSometimes();
    return waiting_[to - firstWorker()].count.load(std::memory_order_relaxed) != 0;
}

void MpiTransport::finish() {
    std::lock_guard<std::mutex> lock(mpi_);
    // Each rank that sent notices sent one to every other rank.
    std::vector<uint64_t> sent(ranks_, noticeSent_ ? 1 : 0), owed(ranks_, 0);
    sent[rank_] = 0;
    check(MPI_Allreduce(sent.data(), owed.data(), (int)ranks_, MPI_UINT64_T, MPI_SUM, comm_), "MPI_Allreduce");
    while (noticesReceived_ < owed[rank_]) {
        int32_t word = 0;
        check(MPI_Recv(&word, 1, MPI_INT, MPI_ANY_SOURCE, TAG_STOP, comm_, MPI_STATUS_IGNORE), "MPI_Recv");
        ++noticesReceived_;
    }
    if (!noticeRequests_.empty())
        check(MPI_Waitall((int)noticeRequests_.size(), noticeRequests_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
    noticeRequests_.clear();
    if (!sendRequests_.empty())
        check(MPI_Waitall((int)sendRequests_.size(), sendRequests_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
    sendRequests_.clear();
    sendBuffers_.clear();
    retired_ = 0;
}

std::vector<Batch>& MpiTransport::collect(uint32_t to) {
    const uint32_t local = to - firstWorker();
    std::vector<Batch>& out = merged_[local];
    out.clear();
    const uint32_t cells = dim_ * dim_;
    uint32_t taken = 0;
    std::vector<Batch> mine;
    for (uint32_t from = 0; from < workers_; ++from) {
        Queue& q = queues_[(size_t)local * workers_ + from];
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            mine.swap(q.batches);
        }
        taken += (uint32_t)mine.size();
        for (Batch& b : mine) {
            if (rankOf(from) == rank_) {
                out.push_back(std::move(b));
                continue;
            }
            // Decode a message: the records with their zones as matrices.
            Batch d;
            d.records = b.records;
            const int32_t* p = b.words.data() + 3;
            const int32_t* end = b.words.data() + b.words.size();
            for (uint32_t r = 0; r < b.records; ++r) {
                if (end - p < 3 || p[2] < 0 || (size_t)(end - p) < 3 + (size_t)p[2] + stateSize_ + 1)
                    throw std::runtime_error("MPI: a truncated batch message");
                const uint32_t head = 3 + (uint32_t)p[2] + stateSize_;
                d.words.insert(d.words.end(), p, p + head);
                p += head;
                const uint32_t size = dbm_getSizeOfMinDBM(p, 0);
                const size_t at = d.words.size();
                d.words.resize(at + cells);
                if (size == 0 || size > (size_t)(end - p) || !dbm_readFromMinDBM(&d.words[at], dim_, p, 0))
                    throw std::runtime_error("MPI: a zone of a batch message does not decode");
                p += size;
            }
            out.push_back(std::move(d));
        }
        mine.clear();
    }
    if (taken != 0) waiting_[local].count.fetch_sub(taken, std::memory_order_relaxed);
    return out;
}

}  // namespace kelvo_mpi
