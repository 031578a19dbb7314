// Sets TZ for a test and restores it afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string at once, since the setenv below may invalidate the text that getenv
    // points to.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
  }
  ~TimeZone() {
    // An empty optional means TZ was unset; a TZ set to empty text is restored as such.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};
