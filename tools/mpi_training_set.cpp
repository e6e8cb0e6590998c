#include "tools/mpi_training_set.h"

#include <mpi.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/training.h"
#include "solvers/row_blocks.h"
#include "tools/mpi_gather.h"

namespace {

enum read_status : int { read_ok = 0, read_malformed = 1, read_failed = 2 };

bool every_process(bool ok) {
  int mine = ok ? 1 : 0, all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return all != 0;
}

// Every process's status after its share: the first failing process's
// message in file order, a malformed line placed by the lines of the shares
// before it; empty when all read their share.
std::string first_read_failure(const mpi_block_distribution& distribution, const char* path,
                               bool lines_run_on, int status, const svmlight_share& share,
                               const std::string& reason) {
  const int processes = distribution.processes();
  std::vector<int> statuses(static_cast<std::size_t>(processes));
  std::vector<long long> line_counts(static_cast<std::size_t>(processes));
  MPI_Allgather(&status, 1, MPI_INT, statuses.data(), 1, MPI_INT, MPI_COMM_WORLD);
  MPI_Allgather(&share.lines, 1, MPI_LONG_LONG, line_counts.data(), 1, MPI_LONG_LONG,
                MPI_COMM_WORLD);
  int first = 0;
  long long lines_before = 0;
  while (first < processes && statuses[first] == read_ok) lines_before += line_counts[first++];
  if (first == processes) return std::string();
  std::string text;
  if (distribution.rank() == first)
    text = status == read_malformed
               ? svmlight_line_error(path, (lines_run_on ? lines_before : 0) + share.lines, reason)
               : reason;
  int length = static_cast<int>(text.size());
  MPI_Bcast(&length, 1, MPI_INT, first, MPI_COMM_WORLD);
  text.resize(static_cast<std::size_t>(length));
  MPI_Bcast(&text[0], length, MPI_CHAR, first, MPI_COMM_WORLD);
  return text;
}

std::int64_t row_entries(const feature_entry* row) {
  std::int64_t count = 0;
  while (row[count].index != -1) ++count;
  return count;
}

// Every process's names, in process order, on every process.
std::vector<std::string> gathered_names(const std::vector<std::string>& mine) {
  std::vector<char> text;
  for (const std::string& name : mine)
    text.insert(text.end(), name.c_str(), name.c_str() + name.size() + 1);
  std::vector<int> starts;
  const std::vector<char> all = gather_bytes(text, &starts);
  std::vector<std::string> names;
  for (std::size_t at = 0; at < all.size(); at += names.back().size() + 1)
    names.emplace_back(all.data() + at);
  return names;
}

// Where each row of this process's share goes (its entries given): the
// process holding its block of the working set, -1 for a sample of weight 0,
// in no block.
struct row_plan {
  std::vector<int> destination;
  std::vector<std::int64_t> lengths;
};

row_plan plan_rows(const sample_set& samples, std::vector<std::int64_t> lengths, int first_sample,
                   mpi_block_distribution& distribution) {
  // The blocks of the working set, by the rule of a training on one process.
  const std::vector<int> order = working_set_order(&samples);
  std::vector<int> position(static_cast<std::size_t>(samples.count), -1);
  for (std::size_t p = 0; p < order.size(); ++p) position[order[p]] = static_cast<int>(p);
  const int working_count = static_cast<int>(order.size());
  row_plan plan;
  plan.lengths = std::move(lengths);
  const int count = static_cast<int>(plan.lengths.size());
  std::int64_t held = 0;
  for (int i = 0; i < count; ++i)
    if (position[first_sample + i] >= 0) held += plan.lengths[i];
  const int blocks = row_block_rule(working_count, samples.feature_count, distribution.total(held));
  std::vector<int> block_begins(static_cast<std::size_t>(blocks) + 1);
  for (int b = 0; b <= blocks; ++b) block_begins[b] = row_block_begin(b, blocks, working_count);
  std::vector<int> first_blocks(static_cast<std::size_t>(distribution.processes()));
  for (std::size_t r = 0; r < first_blocks.size(); ++r)
    first_blocks[r] = distribution.first_block(static_cast<int>(r), blocks);
  // Process r of K holds blocks [r B / K, (r + 1) B / K): the last process
  // whose run starts at or before the row's block.
  plan.destination.assign(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    const int p = position[first_sample + i];
    if (p < 0) continue;
    const int b = static_cast<int>(std::upper_bound(block_begins.begin(), block_begins.end(), p) -
                                   block_begins.begin() - 1);
    plan.destination[i] = static_cast<int>(
        std::upper_bound(first_blocks.begin(), first_blocks.end(), b) - first_blocks.begin() - 1);
  }
  return plan;
}

// The starts of consecutive runs of the given lengths (MPI's displacements).
template <class count_type>
std::vector<int> starts_of(const std::vector<count_type>& counts) {
  std::vector<int> starts(counts.size() + 1, 0);
  for (std::size_t r = 0; r < counts.size(); ++r)
    starts[r + 1] = starts[r] + static_cast<int>(counts[r]);
  return starts;
}

// Gives set the rows of its blocks: those of the share that stay here
// (the share kept as it is when every row of every process stays, as with
// one process), and those the other processes send, each with its sample
// number. Each process packs the rows it sends and copies those it keeps,
// then frees its share before the others' rows arrive: at most about twice
// the share is held at once, and the rows alone afterwards.
bool exchange_rows(svmlight_data* share, int first_sample, const row_plan& plan, const char* path,
                   distributed_set* set, std::string* error) {
  int processes = 1, rank = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &processes);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const int count = share->samples.count;
  std::vector<int> send_rows(static_cast<std::size_t>(processes), 0);
  std::vector<std::int64_t> send_entries(static_cast<std::size_t>(processes), 0);
  for (int i = 0; i < count; ++i) {
    if (plan.destination[i] < 0) continue;
    ++send_rows[plan.destination[i]];
    send_entries[plan.destination[i]] += plan.lengths[i] + 1;
  }
  const std::int64_t kept_entries = send_entries[rank];
  const int kept_rows = send_rows[rank];
  send_rows[rank] = 0;
  send_entries[rank] = 0;
  std::int64_t sent_entries = 0;
  for (std::int64_t entries : send_entries) sent_entries += entries;
  if (every_process(sent_entries == 0)) {
    set->share = *share;  // owned by set now
    *share = svmlight_data{};
    for (int i = 0; i < count; ++i)
      if (plan.destination[i] >= 0) set->rows[first_sample + i] = set->share.samples.rows[i];
    return true;
  }
  std::vector<int> receive_rows(static_cast<std::size_t>(processes));
  std::vector<std::int64_t> receive_entries(static_cast<std::size_t>(processes));
  MPI_Alltoall(send_rows.data(), 1, MPI_INT, receive_rows.data(), 1, MPI_INT, MPI_COMM_WORLD);
  MPI_Alltoall(send_entries.data(), 1, MPI_INT64_T, receive_entries.data(), 1, MPI_INT64_T,
               MPI_COMM_WORLD);
  std::int64_t received_entries = 0;
  for (std::int64_t entries : receive_entries) received_entries += entries;
  // MPI counts and places in ints.
  if (!every_process(sent_entries <= INT_MAX && received_entries <= INT_MAX)) {
    *error = std::string(path) +
             ": a process would hold more than 2147483647 entries; run more processes";
    return false;
  }
  const std::vector<int> send_row_starts = starts_of(send_rows);
  const std::vector<int> send_entry_starts = starts_of(send_entries);
  std::vector<int> sent_numbers(static_cast<std::size_t>(send_row_starts.back()));
  // Left uninitialised: every entry is written once, by the copy or by MPI;
  // zeroing them first would write every page twice.
  std::unique_ptr<feature_entry[]> sent(new feature_entry[static_cast<std::size_t>(sent_entries)]);
  set->kept_entries.reset(new feature_entry[static_cast<std::size_t>(kept_entries)]);
  std::vector<int> kept_numbers;
  kept_numbers.reserve(static_cast<std::size_t>(kept_rows));
  {
    std::vector<int> row_at(send_row_starts.begin(), send_row_starts.end() - 1);
    std::vector<std::int64_t> entry_at(send_entry_starts.begin(), send_entry_starts.end() - 1);
    std::int64_t kept_at = 0;
    for (int i = 0; i < count; ++i) {
      const int to = plan.destination[i];
      if (to < 0) continue;
      const feature_entry* row = share->samples.rows[i];
      const std::int64_t with_terminator = plan.lengths[i] + 1;
      if (to == rank) {
        std::copy(row, row + with_terminator, set->kept_entries.get() + kept_at);
        kept_numbers.push_back(first_sample + i);
        kept_at += with_terminator;
        continue;
      }
      sent_numbers[row_at[to]++] = first_sample + i;
      std::copy(row, row + with_terminator, sent.get() + entry_at[to]);
      entry_at[to] += with_terminator;
    }
  }
  release_svmlight_data(share);  // its rows are in sent and kept_entries now

  MPI_Datatype entry_type;
  MPI_Type_contiguous(static_cast<int>(sizeof(feature_entry)), MPI_BYTE, &entry_type);
  MPI_Type_commit(&entry_type);
  const std::vector<int> receive_row_starts = starts_of(receive_rows);
  const std::vector<int> receive_entry_starts = starts_of(receive_entries);
  const std::vector<int> send_entry_counts(send_entries.begin(), send_entries.end());
  const std::vector<int> receive_entry_counts(receive_entries.begin(), receive_entries.end());
  std::vector<int> numbers(static_cast<std::size_t>(receive_row_starts.back()));
  MPI_Alltoallv(sent_numbers.data(), send_rows.data(), send_row_starts.data(), MPI_INT,
                numbers.data(), receive_rows.data(), receive_row_starts.data(), MPI_INT,
                MPI_COMM_WORLD);
  set->entries.reset(new feature_entry[static_cast<std::size_t>(received_entries)]);
  MPI_Alltoallv(sent.get(), send_entry_counts.data(), send_entry_starts.data(), entry_type,
                set->entries.get(), receive_entry_counts.data(), receive_entry_starts.data(),
                entry_type, MPI_COMM_WORLD);
  MPI_Type_free(&entry_type);
  sent.reset();

  const auto point_rows = [&](const std::vector<int>& row_numbers, feature_entry* at) {
    for (int number : row_numbers) {
      set->rows[number] = at;
      while (at->index != -1) ++at;
      ++at;
    }
  };
  point_rows(kept_numbers, set->kept_entries.get());
  point_rows(numbers, set->entries.get());
  return true;
}

// A conversion %d or %0<width>d; "%%" is a plain '%'.
std::size_t conversion_at(const std::string& name, std::size_t* length) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '%') continue;
    if (at + 1 < name.size() && name[at + 1] == '%') {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end < name.size() && name[end] == 'd' && (end == at + 1 || name[at + 1] == '0')) {
      *length = end + 1 - at;
      return at;
    }
  }
  return std::string::npos;
}

}  // namespace

bool is_shard_pattern(const char* path) {
  std::size_t length = 0;
  return conversion_at(path, &length) != std::string::npos;
}

std::string shard_name(const char* pattern, int rank) {
  std::string name = pattern;
  std::size_t length = 0;
  const std::size_t at = conversion_at(name, &length);
  const int width = length > 2 ? std::atoi(name.c_str() + at + 1) : 0;
  std::string number = std::to_string(rank);
  if (static_cast<int>(number.size()) < width)
    number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
  name.replace(at, length, number);
  for (std::size_t p = name.find("%%"); p != std::string::npos; p = name.find("%%", p + 1))
    name.erase(p, 1);
  return name;
}

bool read_distributed_set(const char* path, double bias, task_kind task, int nr_thread,
                          std::vector<std::string>* names,
                          const std::function<std::string(sample_set*)>& check,
                          mpi_block_distribution& distribution, distributed_set* set,
                          std::string* error) {
  const int rank = distribution.rank();
  const int processes = distribution.processes();
  // The bias entry's index is one past the largest of the whole file, which
  // no share knows alone: set below, as the parallel reader sets its chunks'.
  svmlight_data data{};
  struct releaser {
    svmlight_data* data;
    ~releaser() { release_svmlight_data(data); }
  } release{&data};
  svmlight_share share;
  std::string reason;
  std::vector<std::string> own_names;
  // A pattern names one file per process, read whole; otherwise each reads
  // its share of the one file.
  const bool sharded = is_shard_pattern(path);
  const std::string own_path = sharded ? shard_name(path, rank) : std::string(path);
  const bool read = read_svmlight_share(own_path.c_str(), sharded ? 0 : rank,
                                        sharded ? 1 : processes, bias, &data, &reason, &share,
                                        nr_thread, task, names != nullptr ? &own_names : nullptr);
  *error = first_read_failure(distribution, own_path.c_str(), !sharded,
                              read              ? read_ok
                              : share.malformed ? read_malformed
                                                : read_failed,
                              share, reason);
  if (!error->empty()) return false;
  // One shard more than the processes would be left out without a word.
  if (sharded) {
    const std::string next = shard_name(path, processes);
    struct stat file;
    int extra = rank == 0 && stat(next.c_str(), &file) == 0;
    MPI_Bcast(&extra, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (extra) {
      *error = next + " exists: the pattern " + path + " names more files than the " +
               std::to_string(processes) + " processes read";
      return false;
    }
  }

  // Every sample's number in file order: the shares one after another.
  const int mine = data.samples.count;
  std::vector<int> counts(static_cast<std::size_t>(processes));
  MPI_Allgather(&mine, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  std::vector<int> offsets(static_cast<std::size_t>(processes) + 1, 0);
  std::int64_t total = 0;
  for (int r = 0; r < processes; ++r) {
    total += counts[r];
    offsets[r + 1] = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
  }
  if (total > INT_MAX) {
    *error = std::string(path) + ": more than 2147483647 samples";
    return false;
  }
  int max_index = 0;
  MPI_Allreduce(&data.max_index, &max_index, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  // Each row's entries, one pass over them that also sets its bias entry.
  std::vector<std::int64_t> lengths(static_cast<std::size_t>(mine));
  for (int i = 0; i < mine; ++i) {
    feature_entry* row = data.samples.rows[i];
    lengths[i] = row_entries(row);
    if (bias >= 0) row[lengths[i] - 1].index = max_index + 1;
  }

  sample_set& samples = set->samples;
  samples.count = static_cast<int>(total);
  samples.feature_count = bias >= 0 ? max_index + 1 : max_index;
  samples.bias = bias;
  samples.task = task;
  if (task == task_kind::regression) {
    set->targets.resize(static_cast<std::size_t>(total));
    MPI_Allgatherv(data.samples.targets, mine, MPI_DOUBLE, set->targets.data(), counts.data(),
                   offsets.data(), MPI_DOUBLE, MPI_COMM_WORLD);
    samples.targets = set->targets.data();
  } else {
    set->labels.resize(static_cast<std::size_t>(total));
    MPI_Allgatherv(data.samples.labels, mine, MPI_INT, set->labels.data(), counts.data(),
                   offsets.data(), MPI_INT, MPI_COMM_WORLD);
    samples.labels = set->labels.data();
  }
  set->rows.assign(static_cast<std::size_t>(total), nullptr);
  samples.rows = set->rows.data();
  if (names != nullptr) {
    *names = gathered_names(own_names);
    own_names.clear();
  }
  *error = check(&samples);
  if (!error->empty()) return false;

  const row_plan plan = plan_rows(samples, std::move(lengths), offsets[rank], distribution);
  return exchange_rows(&data, offsets[rank], plan, path, set, error);
}
