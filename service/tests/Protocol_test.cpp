// The page protocol's pieces: orders read from frames, replies written, session IDs and the
// hand-over of downloaded content.
#include <gtest/gtest.h>

#include <map>

#include <set>

#include "app/api/HandOver.h"
#include "app/api/Order.h"
#include "app/api/Response.h"
#include "app/api/SessionId.h"

namespace vy::api {
namespace {

TEST(ResponseTest, MembersInOrderAndEmptyOnesLeftOut) {
  Response version;
  version.Type = "version";
  version.Version = "4.0202";
  EXPECT_EQ(toJson(version), "{\"type\":\"version\",\"version\":\"4.0202\",\"data\":\"\"}\n");
  Response back;
  back.Type = "back";
  EXPECT_EQ(toJson(back), "{\"type\":\"back\",\"data\":\"\"}\n");
  Response all;
  all.Type = "location", all.Url = "u", all.Version = "v", all.Data = "d", all.Frame = "f";
  EXPECT_EQ(toJson(all), R"({"type":"location","url":"u","version":"v","data":"d","frame":"f"})"
                         "\n");
}

TEST(ResponseTest, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"[{\"name\":\"a\\/b\"}]\r\n", R"("[{\"name\":\"a\\/b\"}]\r\n")"},
      {"<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {std::string("\t\b\f\x01\x1f\x00", 6), R"("\t\b\f\u0001\u001f\u0000")"},
      {"日本語 \xF0\x9F\x98\x80", "\"日本語 \xF0\x9F\x98\x80\""},
      // Each byte outside valid UTF-8 is one U+FFFD: a stray byte, a cut sequence, an
      // overlong form and an encoded surrogate.
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\xE3\x81", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(jsonString(in), out) << in;
}

TEST(OrderTest, FieldsFromAFrame) {
  struct Case {
    std::string frame;
    std::string type;
    int index;
    std::string printer, lang, baseUrl;
  };
  const Case cases[] = {
      {R"({"type":"papers","index":3})", "papers", 3, "", "", ""},
      {R"({"type":"papers"})", "papers", 0, "", "", ""},
      {R"({"TYPE":"Version"})", "Version", 0, "", "", ""},  // keys fold case, values do not
      {R"({"Type":"print","PrinterName":"P 1","LANG":"ja-JP","baseurl":"http://h/"})", "print", 0,
       "P 1", "ja", "http://h/"},
      {R"({"lang":"JA"})", "", 0, "", "JA", ""},
      {R"({"lang":"jax"})", "", 0, "", "ja", ""},
      {R"({"type":"print","extra":[1,{"a":2}],"index":-2147483648})", "print", -2147483648, "", "",
       ""},
      {R"({"type":null,"index":null})", "", 0, "", "", ""},
      {R"({"type":"a","type":"b"})", "b", 0, "", "", ""},
      {"null", "", 0, "", "", ""},
      {"{\"printerName\":\"bad\xFF\"}", "", 0, "bad\xEF\xBF\xBD", "", ""},
      // Half of a surrogate pair, as JSON.stringify escapes it, is U+FFFD; a whole pair and an
      // escaped backslash before "u" are read as they are.
      {R"({"printerName":"a\ud83d","lang":"\uDE00b"})", "", 0, "a\xEF\xBF\xBD",
       "\xEF\xBF\xBD"
       "b",
       ""},
      {R"({"printerName":"\ud83d\ud83d\ude00\\ud83d"})", "", 0,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80\\ud83d", "", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto order = NewOrder(nullptr, c.frame, error);
    ASSERT_TRUE(order) << c.frame << ": " << error;
    EXPECT_EQ(order->Type, c.type) << c.frame;
    EXPECT_EQ(order->Index, c.index) << c.frame;
    EXPECT_EQ(order->PrinterName, c.printer) << c.frame;
    EXPECT_EQ(order->Lang, c.lang) << c.frame;
    EXPECT_EQ(order->BaseUrl, c.baseUrl) << c.frame;
  }
}

TEST(OrderTest, FramesThatAreNoOrder) {
  for (std::string frame :
       {"", "{", "{\"type\":\"version\"", "[]", "\"version\"", "5", R"({"type":5})",
        R"({"index":"1"})", R"({"index":1.5})", R"({"index":1e2})", R"({"index":2147483648})",
        R"({"index":true})", R"({"lang":["ja"]})", R"({"baseUrl":{}})",
        "\xEF\xBB\xBF{\"type\":\"version\"}", "\xEF\xBB\xBFnull"}) {
    std::string error;
    EXPECT_FALSE(parseOrder(frame, error)) << frame;
    EXPECT_FALSE(error.empty()) << frame;
  }
}

// Hostile frames end as any bad frame does, in time and space linear in their size, and the
// reason names the fault without quoting the value.
TEST(OrderTest, HostileFramesAreRefusedWithAShortReason) {
  auto nested = [](size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::string secret(100000, 'q');
  struct Case {
    std::string name, frame, reason;
  };
  const Case cases[] = {
      {"deep arrays as the type", R"({"type":)" + nested(1000000, "[", "]") + "}",
       "cannot read array into the order's field type"},
      {"deep arrays elsewhere", R"({"x":)" + nested(100000, "[", "]") + "}",
       "values nested deeper than 512 levels"},
      {"deep objects", nested(1000000, R"({"a":)", "}"), "values nested deeper than 512 levels"},
      {"deep arrays, never closed", R"({"x":)" + std::string(1000000, '['),
       "values nested deeper than 512 levels"},
      {"a huge number", R"({"x":1e99999)" + secret + "}", "syntax error at byte"},
      {"a long number", R"({"x":1)" + std::string(10000, '0') + "}", "number out of range"},
      {"a number past 64 bits as the index", R"({"index":18446744073709551616})",
       "cannot read number into the order's field index"},
      {"a bad literal after a long string", R"({"x":")" + secret + R"(",tru)", "invalid literal"},
      {"an unfinished long string", R"({"x":")" + secret, "syntax error at byte"},
      {"a wrong type after a good one", R"({"type":"a","TYPE":{"v":")" + secret + R"("}})",
       "cannot read object into the order's field type"},
      // No command line carries a longer argument; escapes count as the bytes they stand for.
      {"a base URL past the longest text", R"({"baseUrl":")" + std::string(131072, 'q') + "\"}",
       "a text of more than 131071 bytes for the order's field baseUrl"},
      {"a printer name of escapes past it",
       R"({"PRINTERNAME":")" + nested(65536, "\\u00e9", "") + "\"}",
       "a text of more than 131071 bytes for the order's field printerName"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseOrder(c.frame, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(error.size(), 200u) << c.name;
    EXPECT_EQ(error.find("qqq"), std::string::npos) << c.name;
  }
}

TEST(OrderTest, DeepValuesUpToTheLimitAndLongEscapesAreRead) {
  std::string nested = R"({"extra":)" + std::string(511, '[') + std::string(511, ']') +
                       R"(,"type":"print","type":"again"})";
  std::string error;
  auto order = parseOrder(nested, error);
  ASSERT_TRUE(order) << error;
  EXPECT_EQ(order->Type, "again");
  // The longest text a field may hold: one command-line argument.
  std::string escapes = R"({"baseUrl":")";
  for (int i = 0; i < 18724; ++i) escapes += R"(\\\"\u00e9\ud83d)";
  escapes += R"(\u00e9x"})";
  order = parseOrder(escapes, error);
  ASSERT_TRUE(order) << error;
  EXPECT_EQ(order->BaseUrl.size(), 18724u * (2 + 2 + 3) + 3);
  EXPECT_EQ(order->BaseUrl.size(), maxOrderTextBytes);
}

TEST(SessionIdTest, TwelveBytesAsTwentyCharacters) {
  // The 20-character form of a known 12-byte value.
  EXPECT_EQ(
      encodeSessionId({0x4d, 0x88, 0xe1, 0x5b, 0x60, 0xf4, 0x86, 0xe4, 0x28, 0x41, 0x2d, 0xc9}),
      "9m4e2mr0ui3e8a215n4g");
  EXPECT_EQ(encodeSessionId({}), "00000000000000000000");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = newSessionId();
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// The page's answer, as the session's reader hands it over: true when a request took it.
bool answer(HandOver& handOver, std::string_view type, std::string_view id, std::string content) {
  const auto ticket = handOver.claim(type, id);
  return ticket && handOver.offer(*ticket, std::move(content));
}

// Several viewers of one session ask at once; each answer names its request by its id.
TEST(HandOverTest, OneRequestIsAtThePageAndEachAnswerReachesTheRequestThatAsked) {
  HandOver handOver;
  std::vector<std::string> asked;  // what reached the page, in order
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  bool pageGone = false;
  std::map<std::string, HandOver::Ticket> tickets;
  std::map<std::string, std::string> ids;  // as the page was sent them
  auto request = [&](const std::string& name, const std::string& type) {
    tickets[name] = handOver.take(
        type,
        [&, name](HandOver::Ticket ticket) {
          if (pageGone) return false;
          asked.push_back(name);
          ids[name] = std::to_string(ticket);
          return true;
        },
        [&, name](std::optional<std::string> v) { got.emplace_back(name, v); });
  };
  using Got = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_FALSE(answer(handOver, "download", "", "nobody waits"));
  EXPECT_FALSE(answer(handOver, "download", "1", "names no request sent"));
  request("A", "download");
  request("B", "download");
  request("C", "downloadText");
  EXPECT_EQ(asked, std::vector<std::string>{"A"});
  EXPECT_FALSE(answer(handOver, "downloadText", ids["A"], "an answer of the wrong type"));
  request("A2", "download");
  EXPECT_TRUE(answer(handOver, "download", ids["A"], "for A"));
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
  // A wait that ends (its time is up) sends the next; the late answer reaches no other.
  handOver.cancel(tickets["B"]);
  handOver.cancel(tickets["B"]);  // a wait ends once
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "C"}));
  HandOver::Unclaimed why{};
  EXPECT_FALSE(handOver.claim("download", ids["B"], &why));
  EXPECT_EQ(why, HandOver::Unclaimed::late);
  EXPECT_FALSE(answer(handOver, "downloadText", "", "without an id while B is owed"));
  EXPECT_TRUE(answer(handOver, "downloadText", ids["C"], "for C"));
  EXPECT_EQ(got, (Got{{"A", "for A"}, {"B", std::nullopt}, {"C", "for C"}}));

  // A request that cannot be sent ends at once and lets the next one go.
  got.clear();
  handOver.cancel(tickets["A2"]);
  got.clear();
  pageGone = true;
  request("D", "download");
  pageGone = false;
  request("E", "download");
  EXPECT_EQ(got, (Got{{"D", std::nullopt}}));
  EXPECT_EQ(asked.back(), "E");
  // A waiting request cancelled before its turn is never sent.
  request("F", "download");
  handOver.cancel(tickets["F"]);
  request("G", "download");
  handOver.close();  // E and G end without content, and so does any later request
  request("H", "download");
  EXPECT_EQ(got, (Got{{"D", std::nullopt},
                      {"F", std::nullopt},
                      {"E", std::nullopt},
                      {"G", std::nullopt},
                      {"H", std::nullopt}}));
  EXPECT_EQ(asked.back(), "E");
  EXPECT_FALSE(answer(handOver, "download", ids["E"], "too late"));
}

// A page whose answers carry no id: an answer is taken only while the request at the page is
// the only one it owes an answer; once a wait has run out there, answers go to no request until
// the late one has come too. Each step: a request sent ("ask X"), its wait run out ("out X"),
// an answer for it without an id ("answer X"); what each request got.
TEST(HandOverTest, AnswersWithoutAnIdNeverReachAnotherRequest) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;
    std::map<std::string, std::string> got;  // "-": nothing
  };
  const std::vector<Case> cases = {
      {"answered in time", {"ask A", "answer A", "ask B", "answer B"}, {{"A", "A"}, {"B", "B"}}},
      {"late, then the next in time",
       {"ask A", "out A", "ask B", "answer A", "answer B"},
       {{"A", "-"}, {"B", "-"}}},
      {"the next answered before the late one",
       {"ask A", "out A", "ask B", "answer B", "answer A"},
       {{"A", "-"}, {"B", "-"}}},
      {"all owed answers come: the next is taken again",
       {"ask A", "out A", "ask B", "answer A", "out B", "answer B", "ask C", "answer C"},
       {{"A", "-"}, {"B", "-"}, {"C", "C"}}},
      {"late after its wait, nothing else asked", {"ask A", "out A", "answer A"}, {{"A", "-"}}},
  };
  for (const Case& c : cases) {
    HandOver handOver;
    std::map<std::string, HandOver::Ticket> tickets;
    std::map<std::string, std::string> got;
    for (const std::string& step : c.steps) {
      const std::string what = step.substr(0, step.find(' ')),
                        name = step.substr(step.find(' ') + 1);
      if (what == "ask")
        tickets[name] = handOver.take(
            "download", [](HandOver::Ticket) { return true; },
            [&got, name](std::optional<std::string> v) { got[name] = v.value_or("-"); });
      else if (what == "out") handOver.cancel(tickets[name]);
      else answer(handOver, "download", "", name);
    }
    handOver.close();
    EXPECT_EQ(got, c.got) << c.name;
  }
}

// The page may answer before the call that sent the request has returned.
TEST(HandOverTest, AnAnswerThatArrivesWhileTheRequestIsBeingSentLetsTheNextGo) {
  HandOver handOver;
  std::vector<std::string> asked, got;
  auto request = [&](const std::string& name) {
    handOver.take(
        "downloadText",
        [&, name](HandOver::Ticket ticket) {
          asked.push_back(name);
          if (name == "A") answer(handOver, "downloadText", std::to_string(ticket), "quick");
          return true;
        },
        [&, name](std::optional<std::string> v) { got.push_back(name + ":" + v.value_or("-")); });
  };
  request("A");
  EXPECT_EQ(got, std::vector<std::string>{"A:quick"});
  request("B");
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(answer(handOver, "downloadText", "", "later"));
  EXPECT_EQ(got, (std::vector<std::string>{"A:quick", "B:later"}));
}

}  // namespace
}  // namespace vy::api
