#include "mpi_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"

namespace kelvo_mpi {

using checker::Batch;

namespace {

enum { TAG_BATCH = 1, TAG_STOP = 2, TAG_SYNC = 3 };

// The words of the trailer of a message.
enum { TRAILER_FROM, TRAILER_TO, TRAILER_RECORDS, TRAILER_FORM };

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
// mayHaveBatches() or stopRequested(): a test of the posted receives costs
// well under a microsecond, a node's expansion more.
constexpr uint32_t POLL_EVERY = 16;

// At most this many emptied buffers are kept for reuse.
constexpr size_t SPARES = 64;

using Clock = std::chrono::steady_clock;

uint64_t nanosSince(Clock::time_point t0) {
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
}

double seconds(uint64_t ns) { return (double)ns / 1e9; }

// The ranks of comm, each named by the lowest rank of its host.
std::vector<int> hostsOf(MPI_Comm comm) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    MPI_Comm host;
    check(MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &host), "MPI_Comm_split_type");
    int lowest = rank;
    check(MPI_Allreduce(&rank, &lowest, 1, MPI_INT, MPI_MIN, host), "MPI_Allreduce");
    MPI_Comm_free(&host);
    std::vector<int> hosts((size_t)ranks);
    check(MPI_Allgather(&lowest, 1, MPI_INT, hosts.data(), 1, MPI_INT, comm), "MPI_Allgather");
    return hosts;
}

}  // namespace

bool zonePolicyFromName(const char* name, ZonePolicy* policy) {
    static const struct {
        const char* name;
        ZonePolicy policy;
    } names[] = {{"auto", ZonePolicy::Auto},
                 {"matrix", ZonePolicy::Matrix},
                 {"copy", ZonePolicy::Copy},
                 {"graph", ZonePolicy::MinimalGraph}};
    for (const auto& n : names)
        if (std::string(name) == n.name) {
            *policy = n.policy;
            return true;
        }
    return false;
}

MpiTransport::MpiTransport(MPI_Comm comm, uint32_t threads, uint32_t stateSize, uint32_t dim, ZonePolicy policy,
                           bool profile, uint32_t messageBytes)
    : comm_(comm), threads_(threads), stateSize_(stateSize), dim_(dim), barrier_(threads), profile_(profile) {
    started_ = MPI_Wtime();
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    rank_ = (uint32_t)rank;
    ranks_ = (uint32_t)size;
    workers_ = ranks_ * threads_;
    // A message holds at least one record of the largest kind: a transition
    // has at most one edge per process, fewer than the words of a state, and
    // an encoding takes at most its header, a count and the matrix.
    maxWords_ = std::max<uint32_t>((messageBytes != 0 ? messageBytes : MAX_MESSAGE_BYTES) / 4,
                                   TRAILER_WORDS + 3 + 2 * stateSize + 2 + dim * dim);
    const std::vector<int> hosts = hostsOf(comm);
    forms_.resize(ranks_);
    for (uint32_t r = 0; r < ranks_; ++r) {
        switch (policy) {
        case ZonePolicy::Auto:
            forms_[r] = hosts[r] == hosts[rank_] ? ZoneForm::Matrix : ZoneForm::MinimalGraph;
            break;
        case ZonePolicy::Matrix: forms_[r] = ZoneForm::Matrix; break;
        case ZonePolicy::Copy: forms_[r] = ZoneForm::Copy; break;
        case ZonePolicy::MinimalGraph: forms_[r] = ZoneForm::MinimalGraph; break;
        }
    }
    queues_ = std::vector<Queue>((size_t)threads_ * workers_);
    waiting_ = std::vector<Waiting>(threads_);
    merged_.resize(threads_);
    sentTo_.assign(ranks_, 0);
    syncIn_.assign(2 * ranks_, 0);
    syncOut_.assign(2 * ranks_, 0);
    syncRequests_.assign(2 * ranks_, MPI_REQUEST_NULL);
    if (ranks_ > 1) {
        for (uint32_t k = 0; k < RECEIVES; ++k) receiveBuffers_.emplace_back(new int32_t[maxWords_]);
        requests_.assign(FIRST_SEND, MPI_REQUEST_NULL);
        for (uint32_t k = 0; k <= NOTICE; ++k) post(k);
    }
}

MpiTransport::~MpiTransport() {
    // After finish() nothing is pending; otherwise (an exception on the way)
    // the requests are let go: the process is about to end.
    for (size_t k = 0; k < requests_.size(); ++k)
        if (requests_[k] != MPI_REQUEST_NULL) {
            if (k < FIRST_SEND) MPI_Cancel(&requests_[k]);
            MPI_Request_free(&requests_[k]);
        }
    for (MPI_Request& r : noticeRequests_)
        if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
}

std::vector<int32_t> MpiTransport::buffer(size_t words) const {
    std::vector<int32_t> b;
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spares_.empty()) {
            b = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    b.clear();
    b.reserve(words);
    return b;
}

void MpiTransport::spare(std::vector<int32_t>&& words) const {
    if (words.capacity() == 0) return;
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spares_.size() < SPARES) spares_.push_back(std::move(words));
}

void MpiTransport::enqueue(uint32_t from, uint32_t to, Batch&& batch) const {
    Queue& q = queues_[(size_t)(to - firstWorker()) * workers_ + from];
    batch.from = from;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.batches.push_back(std::move(batch));
    }
    waiting_[to - firstWorker()].count.fetch_add(1, std::memory_order_release);
}

void MpiTransport::post(uint32_t k) const {
    if (k == NOTICE)
        check(MPI_Irecv(&noticeWord_, 1, MPI_INT, MPI_ANY_SOURCE, TAG_STOP, comm_, &requests_[k]), "MPI_Irecv");
    else
        check(MPI_Irecv(receiveBuffers_[k].get(), (int)maxWords_, MPI_INT, MPI_ANY_SOURCE, TAG_BATCH, comm_,
                        &requests_[k]),
              "MPI_Irecv");
}

void MpiTransport::isend(std::vector<int32_t>&& words, uint32_t rank) {
    sendBuffers_.push_back(std::move(words));
    requests_.push_back(MPI_REQUEST_NULL);
    const std::vector<int32_t>& m = sendBuffers_.back();
    check(MPI_Isend(m.data(), (int)m.size(), MPI_INT, (int)rank, TAG_BATCH, comm_, &requests_.back()),
          "MPI_Isend");
    ++sentTo_[rank];
    ++messages_;
}

void MpiTransport::send(uint32_t from, uint32_t to, Batch& batch) {
    const uint32_t owner = rankOf(to);
    if (owner == rank_) {
        enqueue(from, to, std::move(batch));
        batch = Batch();
        return;
    }
    // The messages, encoded by the sending thread outside the lock.
    const Clock::time_point t0 = profile_ ? Clock::now() : Clock::time_point();
    const ZoneForm form = forms_[owner];
    const uint32_t cells = dim_ * dim_;
    const uint32_t records = batch.records;
    std::vector<std::vector<int32_t>> messages;
    uint64_t zoneWords = 0;
    auto close = [&](std::vector<int32_t>& m, uint32_t count) {
        m.insert(m.end(), {(int32_t)from, (int32_t)to, (int32_t)count, (int32_t)form});
        messages.push_back(std::move(m));
    };
    if (form == ZoneForm::Matrix && batch.words.size() + TRAILER_WORDS <= maxWords_) {
        // The batch is the message.
        std::vector<int32_t> m = std::move(batch.words);
        close(m, records);
        zoneWords = (uint64_t)records * cells;
    } else {
        std::vector<int32_t> m = buffer(maxWords_);
        const allocator_t append = {&m, grow, nullptr};
        uint32_t count = 0;
        const int32_t* p = batch.words.data();
        for (uint32_t r = 0; r < records; ++r) {
            const uint32_t head = 3 + (uint32_t)p[2] + stateSize_;
            // The most a record takes in any form.
            if (count != 0 && m.size() + head + 2 + cells + TRAILER_WORDS > maxWords_) {
                close(m, count);
                m = buffer(maxWords_);
                count = 0;
            }
            m.insert(m.end(), p, p + head);
            const size_t before = m.size();
            if (form == ZoneForm::Matrix) {
                m.insert(m.end(), p + head, p + head + cells);
            } else {
                if (dbm_writeToMinDBMWithOffset(p + head, dim_, form == ZoneForm::MinimalGraph ? 1 : 0, 1, append,
                                                (uint32_t)before) == nullptr)
                    throw std::bad_alloc();
            }
            zoneWords += m.size() - before;
            ++count;
            p += head + cells;
        }
        if (count != 0) close(m, count);
    }
    // The sender's next batch, in a used buffer when its own went out.
    batch.clear();
    if (batch.words.capacity() == 0) batch.words = buffer(0);
    if (profile_) encodeNs_.fetch_add(nanosSince(t0), std::memory_order_relaxed);

    std::lock_guard<std::mutex> lock(mpi_);
    for (std::vector<int32_t>& m : messages) isend(std::move(m), owner);
    zonesSent_ += records;
    zoneWords_ += zoneWords;
    poll();
}

void MpiTransport::received(uint32_t k, const MPI_Status& status) const {
    int count = 0;
    MPI_Get_count(&status, MPI_INT, &count);
    ++received_;
    // A message that does not fit its sender is dropped (it still counts as
    // received, so that the syncs go on) and reported by collect().
    if (count < (int)TRAILER_WORDS) {
        bad_.store(true, std::memory_order_relaxed);
        post(k);
        return;
    }
    const int32_t* t = receiveBuffers_[k].get() + count - TRAILER_WORDS;
    if ((uint32_t)t[TRAILER_FROM] >= workers_ ||
        rankOf((uint32_t)t[TRAILER_FROM]) != (uint32_t)status.MPI_SOURCE ||
        (uint32_t)t[TRAILER_TO] >= workers_ || rankOf((uint32_t)t[TRAILER_TO]) != rank_ ||
        (uint32_t)t[TRAILER_FORM] > (uint32_t)ZoneForm::MinimalGraph) {
        bad_.store(true, std::memory_order_relaxed);
        post(k);
        return;
    }
    // The message is copied out of the receive buffer, which is posted again
    // at once (a buffer of the receiver's own, never filled beforehand).
    Batch b;
    b.records = (uint32_t)t[TRAILER_RECORDS];
    const uint32_t from = (uint32_t)t[TRAILER_FROM], to = (uint32_t)t[TRAILER_TO];
    b.words = buffer((size_t)count);
    b.words.assign(receiveBuffers_[k].get(), receiveBuffers_[k].get() + count);
    post(k);
    enqueue(from, to, std::move(b));
}

void MpiTransport::completed(int count) const {
    bool sends = false;
    for (int i = 0; i < count; ++i) {
        const uint32_t k = (uint32_t)indices_[i];
        if (k < NOTICE) {
            received(k, statuses_[i]);
        } else if (k == NOTICE) {
            ++noticesReceived_;
            stop_.store(true, std::memory_order_relaxed);
            post(NOTICE);
        } else {
            sends = true;
        }
    }
    if (!sends) return;
    // The completed sends (their requests now null) leave the array, the
    // others keep their order.
    size_t kept = FIRST_SEND;
    for (size_t k = FIRST_SEND; k < requests_.size(); ++k) {
        if (requests_[k] == MPI_REQUEST_NULL) {
            spare(std::move(sendBuffers_[k - FIRST_SEND]));
            continue;
        }
        if (kept != k) {  // (a vector moved onto itself would lose its words)
            requests_[kept] = requests_[k];
            sendBuffers_[kept - FIRST_SEND] = std::move(sendBuffers_[k - FIRST_SEND]);
        }
        ++kept;
    }
    requests_.resize(kept);
    sendBuffers_.resize(kept - FIRST_SEND);
}

uint32_t MpiTransport::poll() const {
    if (ranks_ == 1) return 0;
    uint32_t handled = 0;
    // One test of every request (the receives, the notice, the sends): one
    // pass of the MPI library's progress.
    for (;;) {
        indices_.resize(requests_.size());
        statuses_.resize(requests_.size());
        int done = 0;
        check(MPI_Testsome((int)requests_.size(), requests_.data(), &done, indices_.data(), statuses_.data()),
              "MPI_Testsome");
        if (done == MPI_UNDEFINED || done == 0) break;
        completed(done);
        handled += (uint32_t)done;
    }
    return handled;
}

uint64_t MpiTransport::globalSync(uint64_t localSum) {
    const Clock::time_point t0 = profile_ ? Clock::now() : Clock::time_point();
    ++rounds_;
    // The reduction, as messages of two words between every pair of ranks
    // (the messages sent to the receiver since the last sync, the sender's
    // sum), in the order of the syncs between each pair. A collective of the
    // MPI library would wait spinning inside it, and its non-blocking form
    // (MPI_Iallreduce) took tens of milliseconds to complete here however
    // often it was tested; this one is tested with the other requests, and a
    // rank that has nothing to do meanwhile yields its core.
    uint32_t k = 0;
    for (uint32_t r = 0; r < ranks_; ++r) {
        if (r == rank_) continue;
        check(MPI_Irecv(&syncIn_[2 * r], 2, MPI_UINT64_T, (int)r, TAG_SYNC, comm_, &syncRequests_[k++]), "MPI_Irecv");
        syncOut_[2 * r] = sentTo_[r];
        syncOut_[2 * r + 1] = localSum;
        check(MPI_Isend(&syncOut_[2 * r], 2, MPI_UINT64_T, (int)r, TAG_SYNC, comm_, &syncRequests_[k++]),
              "MPI_Isend");
    }
    sentTo_.assign(ranks_, 0);
    for (;;) {
        int done = 0;
        check(MPI_Testall((int)k, syncRequests_.data(), &done, MPI_STATUSES_IGNORE), "MPI_Testall");
        if (done) break;
        if (poll() == 0) std::this_thread::yield();
    }
    const Clock::time_point t1 = profile_ ? Clock::now() : Clock::time_point();
    uint64_t sum = localSum;
    for (uint32_t r = 0; r < ranks_; ++r) {
        if (r == rank_) continue;
        owed_ += syncIn_[2 * r];
        sum += syncIn_[2 * r + 1];
    }
    // Until every message owed has come and every send has completed.
    while (received_ < owed_ || requests_.size() > FIRST_SEND)
        if (poll() == 0) std::this_thread::yield();
    if (profile_) {
        syncNs_ += nanosSince(t0);
        reduceNs_ += (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        drainNs_ += nanosSince(t1);
    }
    return sum;
}

// A barrier of the rank's threads; the last to arrive runs the reduction for
// the rank while the others wait, so every thread returns the same sum.
uint64_t MpiTransport::sync(uint32_t, uint64_t value) {
    return barrier_.arrive(value, [this](uint64_t local) {
        std::lock_guard<std::mutex> m(mpi_);
        return globalSync(local);
    });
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
    if (ranks_ > 1) {
        while (noticesReceived_ < owed[rank_]) {
            check(MPI_Wait(&requests_[NOTICE], MPI_STATUS_IGNORE), "MPI_Wait");
            ++noticesReceived_;
            post(NOTICE);
        }
        // No batch message nor notice is in flight any more (after the last
        // sync, every batch message was received): the posted receives are
        // withdrawn once the sends have completed.
        if (requests_.size() > FIRST_SEND)
            check(MPI_Waitall((int)(requests_.size() - FIRST_SEND), requests_.data() + FIRST_SEND,
                              MPI_STATUSES_IGNORE),
                  "MPI_Waitall");
        for (uint32_t k = 0; k < FIRST_SEND; ++k) {
            check(MPI_Cancel(&requests_[k]), "MPI_Cancel");
            check(MPI_Wait(&requests_[k], MPI_STATUS_IGNORE), "MPI_Wait");
        }
        requests_.clear();
        sendBuffers_.clear();
        receiveBuffers_.clear();
    }
    if (!noticeRequests_.empty())
        check(MPI_Waitall((int)noticeRequests_.size(), noticeRequests_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
    noticeRequests_.clear();
    if (profile_)
        std::fprintf(stderr,
                     "kelvo-reach-mpi: rank %u: %.3f s in all, encoding %.3f s, decoding %.3f s, syncs %.3f s "
                     "(waiting for the reductions %.3f s, for the messages %.3f s), %llu syncs, %llu messages\n",
                     rank_, MPI_Wtime() - started_, seconds(encodeNs_.load()), seconds(decodeNs_.load()),
                     seconds(syncNs_), seconds(reduceNs_), seconds(drainNs_), (unsigned long long)rounds_,
                     (unsigned long long)messages_);
}

std::vector<Batch>& MpiTransport::collect(uint32_t to) {
    if (bad_.load(std::memory_order_relaxed)) throw std::runtime_error("MPI: a batch message with bad workers");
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
            if (q.batches.empty()) continue;
            mine.swap(q.batches);
        }
        taken += (uint32_t)mine.size();
        for (Batch& b : mine) {
            if (rankOf(from) == rank_) {
                out.push_back(std::move(b));
                continue;
            }
            const Clock::time_point t0 = profile_ ? Clock::now() : Clock::time_point();
            std::vector<int32_t>& w = b.words;
            const ZoneForm form = (ZoneForm)w[w.size() - TRAILER_WORDS + TRAILER_FORM];
            w.resize(w.size() - TRAILER_WORDS);
            const int32_t* p = w.data();
            const int32_t* end = w.data() + w.size();
            auto truncated = [&](size_t need) {
                if (end - p < 3 || p[2] < 0 || (size_t)(end - p) < 3 + (size_t)p[2] + stateSize_ + need)
                    throw std::runtime_error("MPI: a truncated batch message");
            };
            if (form == ZoneForm::Matrix) {
                // The records stand as they are: check that they fill the message.
                for (uint32_t r = 0; r < b.records; ++r) {
                    truncated(cells);
                    p += 3 + (uint32_t)p[2] + stateSize_ + cells;
                }
                if (p != end) throw std::runtime_error("MPI: a batch message longer than its records");
                out.push_back(std::move(b));
            } else {
                // The records with their zones as matrices.
                Batch d;
                d.from = b.from;
                d.records = b.records;
                d.words = buffer(w.size() * 2 + (size_t)b.records * cells);
                for (uint32_t r = 0; r < b.records; ++r) {
                    truncated(1);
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
                spare(std::move(w));
                out.push_back(std::move(d));
            }
            if (profile_) decodeNs_.fetch_add(nanosSince(t0), std::memory_order_relaxed);
        }
        mine.clear();
    }
    if (taken != 0) waiting_[local].count.fetch_sub(taken, std::memory_order_relaxed);
    return out;
}

void MpiTransport::giveBack(uint32_t, std::vector<Batch>& batches) {
    for (Batch& b : batches) spare(std::move(b.words));
    batches.clear();
}

}  // namespace kelvo_mpi
