// Bstrlib::BStringException, the exception of every string operation.
//
// Thrown by value; `what` returns the message, which always begins "BString::".
#pragma once

#include <exception>
#include <string>

namespace Bstrlib {

class BStringException : public std::exception {
 public:
  explicit BStringException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace Bstrlib
