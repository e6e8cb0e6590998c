/*
 * Collects printed text as channel-tagged pieces through a sink callback, then either replays them
 * in order on a caller's sink or packs them into bytes that unpack to the same pieces.
 */
#include "solvers/task_text.h"

#include <cstring>

namespace {

void write_to_buffer(void* context, text_channel channel, const char* text, std::size_t length) {
  auto* out = static_cast<task_text*>(context);
  // Only a change of channel starts a new piece, so consecutive writes merge while the
  // interleaving of channels is kept.
  if (out->pieces.empty() || out->pieces.back().first != channel)
    out->pieces.emplace_back(channel, std::string());
  out->pieces.back().second.append(text, length);
}

}  // namespace

// The sink holds this object's address, so the object must stay in place while the sink is in use.
progress_sink task_text::sink() { return {write_to_buffer, this}; }

void task_text::replay(const solve_context& caller) {
  if (pieces.empty()) return;  // most tasks (row blocks) print nothing
  const progress_sink out = caller.sink;
  if (out.write != nullptr)
    for (const auto& piece : pieces)
      out.write(out.context, piece.first, piece.second.data(), piece.second.size());
  caller.flush();
  pieces.clear();
  pieces.shrink_to_fit();
}

// Each piece: its channel byte, its length, then its text.
std::string task_text::encoded() const {
  std::string bytes;
  for (const auto& piece : pieces) {
    const std::size_t length = piece.second.size();
    bytes.push_back(static_cast<char>(piece.first));
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(piece.second);
  }
  return bytes;
}

task_text task_text::decoded(const std::string& bytes) {
  task_text text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const text_channel channel = static_cast<text_channel>(bytes[at]);
    std::size_t length;
    // Copied bytewise because the length can sit at an unaligned offset; with an 8-byte size_t, a
    // first piece "abc" puts the next at 1 + 8 + 3 = 12.
    std::memcpy(&length, bytes.data() + at + 1, sizeof length);
    at += 1 + sizeof length;
    text.pieces.emplace_back(channel, bytes.substr(at, length));
    at += length;
  }
  return text;
}
