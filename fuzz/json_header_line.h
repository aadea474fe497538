// Inputs of the packet fuzzers start with a JSON header line.
#pragma once

#include <cstdint>
#include <memory>

#include <json/reader.h>

namespace fuzz {

// Parses the line from |data| to the first newline (or |end|) into |header|,
// left null when it is not JSON, and returns where the line ends.
inline const uint8_t* ReadJsonHeaderLine(const uint8_t* data, const uint8_t* end, Json::Value* header) {
  const uint8_t* line_end = data;
  while (line_end < end && *line_end != '\n') ++line_end;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(line_end), header, nullptr);
  return line_end;
}

}  // namespace fuzz
