// SinkStream: the base of the download sinks, an output stream that is its
// own buffer. Derived buffers write through the put area and overflow, and
// answer seekoff; a position is sought as an offset from the start.
#pragma once

#include <ostream>
#include <streambuf>

namespace Lumvik::Services::HTTP {

class SinkStream : protected std::streambuf, public std::ostream {
 protected:
  using int_type = std::streambuf::int_type;
  using pos_type = std::streambuf::pos_type;
  using off_type = std::streambuf::off_type;
  using traits_type = std::streambuf::traits_type;

  SinkStream() : std::ostream(nullptr) { rdbuf(this); }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

}  // namespace Lumvik::Services::HTTP
