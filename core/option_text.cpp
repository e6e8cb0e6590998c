#include "core/option_text.h"

std::vector<std::string> split_at_spaces(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t start = text.find_first_not_of(' ');
  while (start != std::string::npos) {
    std::size_t end = text.find(' ', start);
    tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(' ', end);
  }
  return tokens;
}
