/*
 * Feeds response header lines one by one into a ResponseHead and checks the status code and field
 * values it then reports.
 */
#include "platform/wininet/response_head.h"

#include <gtest/gtest.h>

#include <initializer_list>

using wininet::ResponseHead;

namespace {

ResponseHead Head(std::initializer_list<const char*> lines) {
  ResponseHead head;
  for (const char* line : lines) head.AddLine(line);
  return head;
}

TEST(ResponseHeadTest, ReadsStatusFoldedAndRepeatedFields) {
  const ResponseHead head = Head({"HTTP/1.1 200 OK\r\n", "Content-Type:  text/xml \r\n", "X-Long: first\r\n",
                                  "\t second part\r\n", "set-cookie: a=1\r\n", "Set-Cookie: b=2\r\n", "\r\n"});
  EXPECT_EQ(head.StatusCode(), 200);
  EXPECT_EQ(head.Find("content-type"), "text/xml");
  // The line break and the next line's leading tab and space collapse into one space.
  EXPECT_EQ(head.Find("X-LONG"), "first second part");
  // Names match in any case, and the later of two equal names wins.
  EXPECT_EQ(head.Find("Set-Cookie"), "b=2");
  EXPECT_EQ(head.Find("ETag"), std::nullopt);
}

TEST(ResponseHeadTest, LaterStatusLinesStartOverAndBrokenLinesAreDropped) {
  struct Case {
    // Refers to an array that lives only as long as `cases`.
    std::initializer_list<const char*> lines;
    int status;
    std::optional<std::string> location;
  };
  // The 302's Location goes when the 200 line arrives. An unreadable code gives 0, yet fields
  // after it count; an empty value is "", not nullopt.
  const Case cases[] = {
      {{"HTTP/1.1 100 Continue", "HTTP/1.1 302 Found", "Location: /b", "HTTP/1.1 200 OK"}, 200, std::nullopt},
      {{"HTTP/1.1 2x0 OK", "Location: /x"}, 0, "/x"},
      {{" folded before any field", "no colon here", ": empty name", "Bad Name: v", "HTTP/1.0 404"}, 404, std::nullopt},
      {{"HTTP/1.1 3000 Too long", "Location:"}, 0, ""},
  };
  for (const Case& test : cases) {
    const ResponseHead head = Head(test.lines);
    EXPECT_EQ(head.StatusCode(), test.status);
    EXPECT_EQ(head.Find("Location"), test.location);
  }
}

}  // namespace
