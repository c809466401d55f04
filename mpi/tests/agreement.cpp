// mpi_agreement CASES THREADS [--zones FORM] [--union-cap N]
// [--message-bytes N], run on P ranks (mpirun -np P): for every case of the
// file CASES, a line "MODEL | OPTIONS" (kelvo-reach's options), runs the
// search over the ranks with THREADS threads per rank (the zones in the
// messages in FORM: auto, matrix, copy or graph, as KELVO_MPI_ZONES of
// kelvo-reach-mpi, auto by default; messages of at most N bytes with
// --message-bytes, so that a small N splits every batch) and, on rank 0,
// the one-thread search of kelvo-reach, and checks that they agree:
//   - the same verdict, or both refuse the options, or both meet a fault;
//   - with --all, the same discrete states reached (DISCRETE_STATES), and
//     with -c none -e none the same stored zones too (nothing is covered
//     then, so the stored set does not depend on the order);
//   - every worker's store is consistent (ParallelSearch::OK).
// Cases whose one-thread search visits more than MAX_VISITED states are
// skipped, and -c union cases above --union-cap (the sanitizer build: there
// a union covering test checks the federations' invariants, which makes the
// larger of those cases far too slow). Rank 0 prints each disagreement and a
// summary line (with the largest ratio of visited states against one
// thread); exit status 0 when all agree, 1 otherwise, 2 for a bad case file
// or arguments.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "reach_cli.h"
#include "dbm/allocator.h"
#include "mpi_search.h"
#include "run.h"

namespace {

using namespace checker;

// A case whose one-thread search visits more states is skipped: some
// coverings and extrapolations make the table's models large or infinite
// (-e none on a model whose clocks grow without bound), and the count, unlike
// a time limit, does not depend on the machine.
constexpr uint64_t MAX_VISITED = 30000;

struct Outcome {
    int status = 0;  // 0, 1: the verdict; 2: refused or a fault
    uint64_t visited = 0, stored = 0, discrete = 0;
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

int main(int argc, char** argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    kelvo_mpi::ZonePolicy zones = kelvo_mpi::ZonePolicy::Auto;
    uint64_t unionCap = MAX_VISITED;
    unsigned long messageBytes = 0;
    bool usage = argc < 3;
    for (int k = 3; k < argc && !usage; k += 2) {
        const std::string option = argv[k];
        const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (value == nullptr)
            usage = true;
        else if (option == "--zones")
            usage = !kelvo_mpi::zonePolicyFromName(value, &zones);
        else if (option == "--union-cap")
            usage = (unionCap = std::strtoull(value, nullptr, 10)) == 0;
        else if (option == "--message-bytes")
            usage = (messageBytes = std::strtoul(value, nullptr, 10)) == 0;
        else
            usage = true;
    }
    if (usage) {
        if (rank == 0)
            std::fprintf(stderr,
                         "usage: mpirun -np P mpi_agreement CASES THREADS [--zones auto|matrix|copy|graph] "
                         "[--union-cap N] [--message-bytes N]\n");
        MPI_Finalize();
        return 2;
    }
    const uint32_t threads = (uint32_t)std::stoul(argv[2]);
    std::ifstream in(argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!trim(line).empty() && trim(line)[0] != '#') lines.push_back(line);
    if (lines.empty()) {
        if (rank == 0) std::fprintf(stderr, "mpi_agreement: no cases in '%s'\n", argv[1]);
        MPI_Finalize();
        return 2;
    }

    const Tool quiet{"mpi_agreement", "", "", false};
    int disagreements = 0, skipped = 0;
    double worstRatio = 0;
    for (const std::string& line : lines) {
        const size_t bar = line.find('|');
        const std::string model = trim(line.substr(0, bar));
        const std::string options = bar == std::string::npos ? "" : line.substr(bar + 1);
        std::vector<std::string> args = words(options);
        args.insert(args.begin(), "mpi_agreement");
        args.push_back(model);
        std::vector<char*> argp;
        for (std::string& a : args) argp.push_back(&a[0]);
        argp.push_back(nullptr);
        RunOptions o;
        if (parseReachOptions((int)args.size(), argp.data(), quiet, o) >= 0) {
            if (rank == 0) std::fprintf(stderr, "mpi_agreement: bad options in '%s'\n", line.c_str());
            MPI_Finalize();
            return 2;
        }
        std::ifstream file(o.model, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file) {
            if (rank == 0) std::fprintf(stderr, "mpi_agreement: cannot read '%s'\n", o.model.c_str());
            MPI_Finalize();
            return 2;
        }
        System sys;
        Plan plan;
        Outcome one, many;
        bool consistent = true;
        if (prepareCheck(quiet, o, text, model, &sys, &plan) >= 0) {
            one.status = many.status = 2;
        } else {
            int truncated = 0;
            if (rank == 0) {
                Plan bounded = plan;
                bounded.search.maxVisited = plan.search.cover == Cover::Union ? unionCap : MAX_VISITED;
                try {
                    const CheckRun run = runCheck(sys, bounded);
                    one = Outcome{run.stats.reachable ? 1 : 0, run.stats.visited, run.stats.stored,
                                  run.stats.discrete};
                    truncated = run.stats.truncated;
                } catch (const RunError&) {
                    one.status = 2;
                }
            }
            MPI_Bcast(&truncated, 1, MPI_INT, 0, MPI_COMM_WORLD);
            if (truncated) {
                ++skipped;
                continue;
            }
            plan.threads = threads;
            kelvo_mpi::RankOptions how;
            how.checkStores = true;
            how.zones = zones;
            how.messageBytes = (uint32_t)messageBytes;
            const kelvo_mpi::RankSearch r = kelvo_mpi::searchOverRanks(sys, plan, model, MPI_COMM_WORLD, how);
            many = r.failed ? Outcome{2, 0, 0, 0}
                            : Outcome{r.stats.reachable ? 1 : 0, r.stats.visited, r.stats.stored, r.stats.discrete};
            consistent = r.consistent;
        }
        if (rank != 0) continue;
        std::string wrong;
        if (one.status != many.status) wrong += " verdict";
        if (one.status != 2 && o.all) {
            if (one.discrete != many.discrete) wrong += " DISCRETE_STATES";
            if (plan.search.cover == Cover::None && plan.extrapolation == Extrapolation::None &&
                one.stored != many.stored)
                wrong += " STORED_STATES";
        }
        if (!consistent) wrong += " store-invariant";
        if (!wrong.empty()) {
            ++disagreements;
            std::printf("DISAGREE%s: %s\n  one thread: status %d visited %llu stored %llu discrete %llu\n"
                        "  %d ranks x %u: status %d visited %llu stored %llu discrete %llu\n",
                        wrong.c_str(), line.c_str(), one.status, (unsigned long long)one.visited,
                        (unsigned long long)one.stored, (unsigned long long)one.discrete, ranks, threads,
                        many.status, (unsigned long long)many.visited, (unsigned long long)many.stored,
                        (unsigned long long)many.discrete);
        }
        if (one.status != 2 && o.all && one.visited > 0)
            worstRatio = std::max(worstRatio, (double)many.visited / (double)one.visited);
    }
    if (rank == 0)
        std::printf("%zu cases on %d ranks x %u threads: %d disagree, %d skipped (too large or infinite); visited "
                    "with --all at most %.3f x one thread's\n",
                    lines.size(), ranks, threads, disagreements, skipped, worstRatio);
    MPI_Bcast(&disagreements, 1, MPI_INT, 0, MPI_COMM_WORLD);
    dbm::cleanUp();
    MPI_Finalize();
    return disagreements == 0 ? 0 : 1;
}
