/*
 * Feeds JSON-RPC lines to a Server and compares its answers, often byte for byte. In memory, run()
 * gives serve() a source of lines, a handler and a sink, while other tests call read(), which
 * turns a line into a finished answer or a Call still to be handled. The remaining tests use real
 * pipes for BlockingLineReader, write() and serve_async(). Those that redirect the process-wide
 * output descriptor put it back before they close the pipe. A pipe holds a limited number of
 * bytes, so long input comes from a second thread, and read_all() needs the write end closed
 * first.
 */
#include "kestrum/mcp/server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "kestrum/mcp/library_tools.hpp"
#include "platform/rt/block_on.hpp"
#include "platform/fs.hpp"

namespace kestrum::mcp {
namespace {

// The expected strings below spell out these values, so a change here has to be made there too.
Server test_server(bool library = false) {
  Server s;
  s.name = "demo";
  s.version = "1.2.3";
  s.instructions = "Guide.";
  // This list is only what tools/list shows. Calls aren't checked against it: "value" and "fail"
  // are not in it and still reach the handler.
  s.tools = [] { return Json::parse(R"([{"name":"echo"}])"); };
  s.library = library;
  return s;
}

// Tools of the test handler: "value" answers the arguments' "v", "fail" an error,
// "throw" throws.
Outcome test_handler(const Call& call) {
  if (call.name == "fail") return platform::fail("no tool fail");
  if (call.name == "throw") throw std::runtime_error("boom");
  // The context goes in front of its cause, which the frame then writes as "couldn't write x.md:
  // disk".
  if (call.name == "chain") return platform::fail("disk").context("couldn't write x.md");
  // Any other name lands here too, so a call whose name isn't text, or a near miss of a library
  // tool, also answers "v". Without that argument the answer is JSON null.
  return call.arguments.is_object() && call.arguments.contains("v") ? call.arguments["v"] : Json(nullptr);
}

// Runs the whole loop over the given lines and returns the written lines.
std::vector<std::string> run(const Server& server, std::vector<std::string> lines, int* calls = nullptr) {
  std::size_t next = 0;
  std::vector<std::string> out;
  // serve() returns once the source gives no value; an empty string is a line like any other and
  // doesn't end the loop.
  server.serve(
      [&]() -> std::optional<std::string> {
        if (next == lines.size()) return std::nullopt;
        return lines[next++];
      },
      [&](const Call& c) {
        // Counted before the handler runs, so a call that throws is counted as well.
        if (calls) ++*calls;
        return test_handler(c);
      },
      [&](const Json& answer) { out.push_back(platform::json::compact(answer)); });
  return out;
}

struct FrameCase {
  const char* what;
  std::string line;
  std::string expected;  // empty: no answer
};

// Whole strings are compared, so key order matters: Json objects keep their keys sorted, and an
// object id sent as b, a comes back as a, b.
TEST(Frame, AnswersEachLineByteForByte) {
  // The id is null because a line that can't be parsed has no id to give back.
  const std::string not_json = R"({"error":{"code":-32700,"message":"not JSON"},"id":null,"jsonrpc":"2.0"})";
  // The presence of an "id" key decides whether a valid line is answered, not its value: a null id
  // gets an answer, while a missing one, a batch array or a bare 42 gets silence. A failing tool
  // is still a result, marked isError, whereas an unknown method is a JSON-RPC error. A tool's
  // value is JSON inside a JSON string, so text is quoted twice, but error text goes in plain.
  // Nulls vanish from objects and stay in arrays, where removing them would shift the other
  // elements.
  const std::vector<FrameCase> cases = {
      {"blank line", "", ""},
      {"spaces and tabs", "  \t ", ""},
      {"unicode blank", "\xC2\xA0\xE3\x80\x80", ""},
      {"no id", R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {"call without id", R"({"method":"tools/call","params":{"name":"value"}})", ""},
      {"batch", R"([{"id":1,"method":"ping"}])", ""},
      {"not an object", "42", ""},
      {"ping, integer id", R"({"id":1,"jsonrpc":"2.0","method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"ping, text id", R"({"id":"a-1","method":"ping"})", R"({"id":"a-1","jsonrpc":"2.0","result":{}})"},
      {"ping, null id", R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {"ping, negative id", R"({"id":-3,"method":"ping"})", R"({"id":-3,"jsonrpc":"2.0","result":{}})"},
      {"ping, object id", R"({"id":{"b":1,"a":2},"method":"ping"})",
       R"({"id":{"a":2,"b":1},"jsonrpc":"2.0","result":{}})"},
      {"jsonrpc not looked at", R"({"id":2,"jsonrpc":"1.0","method":"ping"})",
       R"({"id":2,"jsonrpc":"2.0","result":{}})"},
      {"spaces around json", "  {\"id\":1,\"method\":\"ping\"}  ", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"two objects", R"({"id":1,"method":"ping"} {"id":2,"method":"ping"})", not_json},
      {"trailing text", R"({"id":1,"method":"ping"} x)", not_json},
      {"plain words", "hello", not_json},
      {"cut short", R"({"id":1,"method":)", not_json},
      {"invalid utf-8", "{\"id\":1,\"method\":\"\xFF\"}", not_json},
      {"lone continuation byte", "\x80", not_json},
      {"no method", R"({"id":7})", R"({"error":{"code":-32601,"message":"no method "},"id":7,"jsonrpc":"2.0"})"},
      {"method not text", R"({"id":7,"method":3})",
       R"({"error":{"code":-32601,"message":"no method "},"id":7,"jsonrpc":"2.0"})"},
      {"method case matters", R"({"id":7,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"no method Ping"},"id":7,"jsonrpc":"2.0"})"},
      {"unknown method", R"({"id":"x","method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"no method resources/list"},"id":"x","jsonrpc":"2.0"})"},
      {"initialize", R"({"id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
       R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":"Guide.",)"
       R"("protocolVersion":"2025-06-18","serverInfo":{"name":"demo","version":"1.2.3"}}})"},
      {"tools/list ignores a cursor", R"({"id":3,"method":"tools/list","params":{"cursor":"x"}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"tools":[{"name":"echo"}]}})"},
      {"call, nulls dropped in objects only",
       R"({"id":4,"method":"tools/call","params":{"name":"value","arguments":{"v":{"b":null,"a":[1,null]}}}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"{\"a\":[1,null]}","type":"text"}],"isError":false}})"},
      {"call, text value keeps its quotes",
       R"({"id":5,"method":"tools/call","params":{"name":"value","arguments":{"v":"hi \"you\""}}})",
       R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"\"hi \\\"you\\\"\"","type":"text"}],"isError":false}})"},
      {"call, null value", R"({"id":5,"method":"tools/call","params":{"name":"value"}})",
       R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"null","type":"text"}],"isError":false}})"},
      {"call, error outcome", R"({"id":6,"method":"tools/call","params":{"name":"fail"}})",
       R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"no tool fail","type":"text"}],"isError":true}})"},
      {"call, error with causes", R"({"id":6,"method":"tools/call","params":{"name":"chain"}})",
       R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"couldn't write x.md: disk","type":"text"}],"isError":true}})"},
      {"call, handler throws", R"({"id":8,"method":"tools/call","params":{"name":"throw"}})",
       R"({"id":8,"jsonrpc":"2.0","result":{"content":[{"text":"internal error: boom","type":"text"}],"isError":true}})"},
      {"call, name not text", R"({"id":9,"method":"tools/call","params":{"name":5,"arguments":{"v":1}}})",
       R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"1","type":"text"}],"isError":false}})"},
      {"non-ascii written as is", R"({"id":"é","method":"ping"})", R"({"id":"é","jsonrpc":"2.0","result":{}})"},
  };
  Server server = test_server();
  for (const auto& c : cases) {
    auto out = run(server, {c.line});
    if (c.expected.empty()) {
      EXPECT_TRUE(out.empty()) << c.what << ": " << (out.empty() ? "" : out.front());
    } else {
      // ASSERT stops the test here, since front() on an empty vector is undefined.
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out.front(), c.expected) << c.what;
    }
  }
}

// The answers match a plain text comparison with "2025-06-18": a requested version that sorts no
// later is echoed, anything else becomes that one. "2025-06" is a prefix and sorts before it, so
// it is echoed, while "2025-06-180" is longer and "latest" starts with a letter, so both sort
// after it. A version that isn't text, or params of the wrong type, gives the same fallback.
TEST(Frame, VersionRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"("params":{"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"("params":{"protocolVersion":"2025-11-25"})", "2025-06-18"},
      {R"("params":{"protocolVersion":"2025-06"})", "2025-06"},
      {R"("params":{"protocolVersion":"2025-06-180"})", "2025-06-18"},
      {R"("params":{"protocolVersion":"latest"})", "2025-06-18"},
      {R"("params":{"protocolVersion":20250618})", "2025-06-18"},
      {R"("params":[])", "2025-06-18"},
      {R"("params":null)", "2025-06-18"},
  };
  Server server = test_server();
  for (const auto& [params, expected] : cases) {
    // The params member is spliced in as raw JSON, so that a case can also give it a wrong type.
    auto got = server.read(R"({"id":1,"method":"initialize",)" + params + "}");
    // std::get throws on the wrong alternative, so a line that read() took for something else has
    // to stop the test here.
    ASSERT_TRUE(std::holds_alternative<Json>(got)) << params;
    EXPECT_EQ(std::get<Json>(got)["result"]["protocolVersion"], expected) << params;
  }
  auto bare = server.read(R"({"id":1,"method":"initialize"})");
  EXPECT_EQ(std::get<Json>(bare)["result"]["protocolVersion"], "2025-06-18");
}

TEST(Frame, CallCarriesIdNameArgumentsAndToken) {
  Server server = test_server();
  auto got = server.read(
      R"({"id":12,"method":"tools/call","params":{"name":"x","arguments":[1],"_meta":{"progressToken":"t"}}})");
  ASSERT_TRUE(std::holds_alternative<Call>(got));
  // The reference points into the variant, so got has to stay alive and unchanged while it is
  // used.
  const Call& call = std::get<Call>(got);
  EXPECT_EQ(call.id, 12);
  // Json compares numbers by value, so 12 would equal 12.0 above. The type is checked on its own,
  // because the id must be written back as it came.
  EXPECT_TRUE(call.id.is_number_unsigned());
  EXPECT_EQ(call.name, "x");
  // An array is passed on untouched: whether arguments have to be an object is left to the
  // handler.
  EXPECT_EQ(call.arguments, Json::parse("[1]"));
  EXPECT_EQ(call.progress_token, "t");

  // Missing params are no error at this level: the Call carries an empty name and nulls, and the
  // handler decides what to do with them. The Call is moved out of the temporary variant, so it
  // doesn't dangle.
  auto bare = std::get<Call>(server.read(R"({"id":"q","method":"tools/call"})"));
  EXPECT_EQ(bare.name, "");
  EXPECT_TRUE(bare.arguments.is_null());
  EXPECT_TRUE(bare.progress_token.is_null());
}

TEST(Frame, LibraryToolsAndInstructionsWhenSwitchedOn) {
  Server server = test_server(true);
  auto init = std::get<Json>(server.read(R"({"id":1,"method":"initialize"})"));
  // The two texts are joined by one space, the server's own first.
  EXPECT_EQ(init["result"]["instructions"], "Guide. " + std::string(library::mcp::INSTRUCTIONS));

  auto list = std::get<Json>(server.read(R"({"id":1,"method":"tools/list"})"));
  const Json& tools = list["result"]["tools"];
  // One tool of the server's own plus the nine of the library, own tools first.
  ASSERT_EQ(tools.size(), 10u);
  EXPECT_EQ(tools[0]["name"], "echo");
  EXPECT_EQ(tools[1]["name"], "list_media");
  EXPECT_EQ(tools[9]["name"], "add_media");

  // A library tool is answered by the frame itself; any other name reaches the handler.
  int calls = 0;
  auto out = run(server,
                 {R"({"id":1,"method":"tools/call","params":{"name":"list_media"}})",
                  R"({"id":2,"method":"tools/call","params":{"name":"List_media","arguments":{"v":1}}})"},
                 &calls);
  // Both lines are answered but only one reached the handler, since "List_media" differs in case
  // from the library's name.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(calls, 1);
  // No library folder is set up in this test, so what the tool finds depends on the environment
  // and only the id is compared.
  EXPECT_NE(out[0].find(R"("id":1)"), std::string::npos);

  Server plain = test_server(false);
  auto plain_list = std::get<Json>(plain.read(R"({"id":1,"method":"tools/list"})"));
  EXPECT_EQ(plain_list["result"]["tools"].size(), 1u);
}

TEST(Frame, EveryRequestAnsweredInOrder) {
  int calls = 0;
  auto out = run(test_server(),
                 {R"({"id":1,"method":"tools/call","params":{"name":"value","arguments":{"v":1}}})", "garbage", "",
                  R"({"method":"tools/call","params":{"name":"value"}})",
                  R"({"id":2,"method":"tools/call","params":{"name":"throw"}})", R"({"id":3,"method":"ping"})"},
                 &calls);
  // Six lines give four answers: the blank line and the call without an id get none.
  ASSERT_EQ(out.size(), 4u);
  // The "value" call with an id and the one that throws. The call without an id never reaches the
  // handler, and ping is answered by the frame.
  EXPECT_EQ(calls, 2);
  EXPECT_NE(out[0].find(R"("id":1)"), std::string::npos);
  EXPECT_NE(out[1].find("-32700"), std::string::npos);
  EXPECT_NE(out[2].find(R"("id":2)"), std::string::npos);
  EXPECT_NE(out[3].find(R"("id":3)"), std::string::npos);
}

TEST(Frame, InvalidUtf8InAnAnswerIsReplaced) {
  Server server = test_server();
  // The Call is built by hand and given to answer() directly, because the bad byte is meant to
  // come from a tool's result, not from the input line, where it would be a parse error.
  Call call;
  call.id = 1;
  // The literal is split because a hex escape takes every hex digit that follows: with the "b"
  // joined on, it would be read as part of the number.
  Json answer = server.answer(call, Outcome(Json::object({{"t", std::string("a\xFF"
                                                                            "b")}})));
  std::string line = platform::json::compact(answer);
  EXPECT_TRUE(platform::fs::is_utf8(line)) << line;
  // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and its neighbours stay.
  EXPECT_NE(line.find("a\xEF\xBF\xBD"
                      "b"),
            std::string::npos)
      << line;
}

TEST(Frame, WithoutNullsAtEveryDepth) {
  Json in = Json::parse(R"({"a":null,"b":{"c":null,"d":[null,{"e":null,"f":1}]},"g":[]})");
  // The object inside the array loses its null member "e", while the null beside it keeps its
  // place. An empty array isn't taken for a null and stays.
  EXPECT_EQ(without_nulls(in), Json::parse(R"({"b":{"d":[null,{"f":1}]},"g":[]})"));
  // Scalars at the top level are written as JSON too: text keeps its quotes, and null stays a
  // word.
  EXPECT_EQ(pretty(Json("x")), "\"x\"");
  EXPECT_EQ(pretty(Json(nullptr)), "null");
  EXPECT_EQ(pretty(Json(2.5)), "2.5");
}

// Owns both ends of a pipe and closes what is still open on destruction. A test writes with put(),
// or lets the code under test write to write_end(), then calls close_write() so that the reading
// side sees the end of input.
class Pipe {
 public:
  // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor doesn't
  // allow.
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    close_write();
    ::close(fds_[0]);
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // Blocks while the pipe is full. Input larger than the pipe's buffer therefore has to be written
  // by a thread other than the one that reads.
  void put(const std::string& bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void close_write() {
    // May be called twice, as the destructor calls it again. Without the -1 the second call could
    // close a descriptor that has since been given the same number.
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Everything written, read once the write end is closed.
  std::string read_all() const {
    // read() returns 0 only when no write end is open any more, so calling this before
    // close_write() would wait forever.
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) got.append(buf, n);
    return got;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(BlockingLineReader, SplitsLinesOfAnyLength) {
  // Far longer than the other lines, so that a line has to be put together from several reads.
  std::string long_line(20000, 'x');
  Pipe pipe;
  std::thread writer([&] {
    // Covers a CR LF ending, whose CR is dropped, a blank line, which is kept as an empty one, and
    // a last line without a newline, which is still delivered.
    pipe.put("one\r\n\ntwo\n" + long_line + "\nlast");
    pipe.close_write();
  });
  BlockingLineReader reader(pipe.read_end());
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  // The join comes before the first ASSERT: returning early with a joinable thread would end the
  // whole process.
  writer.join();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "two");
  EXPECT_EQ(lines[3], long_line);
  EXPECT_EQ(lines[4], "last");
}

TEST(BlockingLineReader, DropsLinesOverTheLimitAndReadsOn) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::pair<std::string, bool>> expected;  // line, over the limit
  };
  const std::string ten(10, 'a'), eleven(11, 'b'), huge(50000, 'c');
  // The limit of 10 counts the text without its line ending, so ten letters and CR LF still pass.
  // A line over it comes back empty with overlong() true, which tells it from a blank line, and
  // the line after it is read normally. That also holds when the long line is cut off by the end
  // of input.
  const std::vector<Case> cases = {
      {"at the limit", ten + "\n", {{ten, false}}},
      {"at the limit before CR LF", ten + "\r\n", {{ten, false}}},
      {"one over", eleven + "\nok\n", {{"", true}, {"ok", false}}},
      {"far over, across reads", huge + "\nok", {{"", true}, {"ok", false}}},
      {"over and unfinished", "ok\n" + huge, {{"ok", false}, {"", true}}},
      {"two in a row", huge + "\n" + huge + "\n", {{"", true}, {"", true}}},
  };
  for (const Case& c : cases) {
    Pipe pipe;
    std::thread writer([&] {
      pipe.put(c.input);
      pipe.close_write();
    });
    BlockingLineReader reader(pipe.read_end(), 10);
    // overlong() speaks of the line that next() returned last, so the two are stored together
    // before the next read.
    std::vector<std::pair<std::string, bool>> got;
    while (auto line = reader.next()) got.emplace_back(*line, reader.overlong());
    writer.join();
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(Write, OneLinePerAnswerOnTheProtocolOutput) {
  Pipe pipe;
  // The descriptor is shared by the whole process; without putting it back, later tests would
  // write to a closed pipe.
  int saved = output_fd();
  set_output_fd(pipe.write_end());
  write(Json::parse(R"({"b":1,"a":"x"})"));
  write(Json::array());
  set_output_fd(saved);
  pipe.close_write();
  const std::string got = pipe.read_all();
  // Each answer is compact, with its keys sorted, and ends in one newline, which is what separates
  // the messages.
  EXPECT_EQ(got, "{\"a\":\"x\",\"b\":1}\n[]\n");
}

// In a process of its own: SIGPIPE as a fresh process has it, standard output a
// pipe nobody reads any more, then claim_stdout as the server's start-up does.
// Exits 0 when every line was handled and answered without the process dying.
[[noreturn]] void serve_to_a_closed_peer() {
  // An ignored signal is inherited by child processes, so a parent that ignores SIGPIPE would let
  // this pass for the wrong reason. The default action, which ends the process, is restored first.
  std::signal(SIGPIPE, SIG_DFL);
  int gone[2];
  // Exit code 2 stands for a failed set-up, 1 for wrong counts at the end.
  if (::pipe(gone) != 0) std::_Exit(2);
  ::close(gone[0]);
  // The read end is already closed, so from here on each write to standard output meets a broken
  // pipe.
  if (::dup2(gone[1], STDOUT_FILENO) < 0) std::_Exit(2);
  // Has to follow the dup2, so that the output it takes over is the broken pipe.
  claim_stdout();
  std::vector<std::string> lines = {R"({"id":1,"method":"ping"})",
                                    R"({"id":2,"method":"tools/call","params":{"name":"value","arguments":{"v":"x"}}})",
                                    R"({"id":3,"method":"ping"})"};
  std::size_t next = 0;
  int calls = 0, answers = 0;
  test_server().serve(
      [&]() -> std::optional<std::string> {
        if (next == lines.size()) return std::nullopt;
        return lines[next++];
      },
      [&](const Call& c) {
        ++calls;
        return test_handler(c);
      },
      [&](const Json& answer) {
        write(answer);
        // Counted after write() returns, so the count also shows that the write came back.
        ++answers;
      });
  // The two pings are answered without the handler, hence one call for three answers. _Exit leaves
  // at once, without running exit handlers or destructors in the child.
  std::_Exit(calls == 1 && answers == 3 ? 0 : 1);
}

TEST(Write, AClosedPeerIsIgnoredAndServingGoesOn) {
  // In this style the child process starts the test program afresh and runs only this test, so it
  // doesn't inherit state left by earlier tests and their threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(serve_to_a_closed_peer(), ::testing::ExitedWithCode(0), "");
}

TEST(ServeAsync, AnswersEachLineOnTheProtocolOutputUntilTheInputEnds) {
  Pipe in, out;
  // These few bytes fit in the pipe's buffer, so they can be written before anything reads. The
  // input mixes a blank line, a CR LF ending and a last line without a newline.
  in.put(R"({"id":1,"method":"ping"})"
         "\n\n"
         R"({"id":2,"method":"tools/call","params":{"name":"value","arguments":{"v":"x"}}})"
         "\r\n"
         R"({"id":3,"method":"tools/call","params":{"name":"throw"}})");
  in.close_write();
  int saved = output_fd();
  set_output_fd(out.write_end());
  int calls = 0;
  Server server = test_server();
  platform::rt::block_on(server.serve_async(
      [&calls](Call c) -> platform::rt::Task<Outcome> {
        // The Call arrives by value: a coroutine would store a reference parameter only as a
        // reference, which could dangle once the coroutine is suspended.
        ++calls;
        co_return test_handler(c);
      },
      in.read_end()));
  set_output_fd(saved);
  out.close_write();
  const std::string got = out.read_all();
  // The ping is answered by the server, so only the two tool calls get here, including the one
  // that throws.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(got,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"\\\"x\\\"\",\"type\":\"text\"}],"
            "\"isError\":false}}\n"
            "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"internal error: "
            "boom\",\"type\":\"text\"}],\"isError\":true}}\n");
}

TEST(ServeAsync, ALineOverSixteenMegabytesIsAParseErrorAndServingGoesOn) {
  Pipe in, out;
  std::thread writer([&] {
    // The padding alone is as long as the limit, so the JSON around it pushes the line over. It
    // can't fit in the pipe's buffer, hence the writer thread, which runs while the server reads.
    in.put(R"({"id":1,"method":"ping","params":{"pad":")" + std::string(BlockingLineReader::MAX_LINE, 'x') + "\"}}\n" +
           R"({"id":2,"method":"ping"})"
           "\n");
    in.close_write();
  });
  int saved = output_fd();
  set_output_fd(out.write_end());
  Server server = test_server();
  platform::rt::block_on(
      server.serve_async([](Call c) -> platform::rt::Task<Outcome> { co_return test_handler(c); }, in.read_end()));
  writer.join();
  set_output_fd(saved);
  out.close_write();
  const std::string got = out.read_all();
  // The long line did carry the id 1, but its text was dropped unread, so it gets the same answer
  // as a line that isn't JSON, with a null id.
  EXPECT_EQ(got,
            "{\"error\":{\"code\":-32700,\"message\":\"not JSON\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace kestrum::mcp
