/*
 * Covers parse, which turns .env text into pairs of name and value, and load, which looks for a
 * file from a folder upwards and sorts its pairs. Names the caller lists go into the environment
 * unless already set there; others that are not set come back in rest.
 */
#include "platform/dotenv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/temp_dir.hpp"

namespace platform::dotenv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A bad line costs only itself: the quote left open at J doesn't swallow K. A "#" starts a comment
// after a space but stays in a#b, and "\n" is decoded in double quotes yet kept raw in single
// ones.
TEST(Dotenv, ParsesLinesAndSkipsMalformedOnes) {
  struct Case {
    const char* text;
    Pairs expected;
  };
  const Case cases[] = {
      {"A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}},
      {"# note\n\nexport C=3\r\n", {{"C", "3"}}},
      {"D=x # comment\nE=a#b\n", {{"D", "x"}, {"E", "a#b"}}},
      {"F=\"line\\nnext \\\"q\\\"\"\nG='raw\\n'\n", {{"F", "line\nnext \"q\""}, {"G", "raw\\n"}}},
      {"H=\"two\nlines\"\nI=after\n", {{"H", "two\nlines"}, {"I", "after"}}},
      {"not a line\n1X=bad\nJ=\"unclosed\nK=ok\n", {{"K", "ok"}}},
      {"L=\"x\" trailing\nM=\n", {{"M", ""}}},
      {"N=last", {{"N", "last"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(Dotenv, OnlyTheProgramsOwnVariablesComeInTheRestIsKeptForChildren) {
  test_support::TempDir tmp;
  auto deep = tmp.path() / "a" / "b";
  std::filesystem::create_directories(deep);
  std::ofstream(tmp.path() / ".env") << "QDOTENV_OUTER=1\n";
  std::ofstream(tmp.path() / "a" / ".env") << "QDOTENV_NEW=fresh\nQDOTENV_SET=from-file\nGTK3_MODULES=./m.so\n"
                                              "BROWSER=./open.sh\nOPENSSL_CONF=./o.cnf\nQDOTENV_NEW=again\n"
                                              "BROWSER=./later.sh\nQDOTENV_HELD=held\n";
  ::setenv("QDOTENV_SET", "kept", 1);
  ::setenv("QDOTENV_HELD", "mine", 1);
  ::unsetenv("QDOTENV_NEW");
  ::unsetenv("QDOTENV_OUTER");
  // Must be unset first, since a name already in the environment would be left out of rest.
  for (const char* name : {"GTK3_MODULES", "BROWSER", "OPENSSL_CONF"}) ::unsetenv(name);

  // The search starts in b, which has no file, and stops at the one in a. QDOTENV_HELD is neither
  // listed here nor free, so its line has no effect.
  auto loaded = load(deep, {"QDOTENV_NEW", "QDOTENV_SET", "QDOTENV_OUTER"});
  EXPECT_EQ(loaded.file, tmp.path() / "a" / ".env");
  EXPECT_STREQ(std::getenv("QDOTENV_NEW"), "fresh");
  EXPECT_STREQ(std::getenv("QDOTENV_SET"), "kept");
  EXPECT_EQ(std::getenv("QDOTENV_OUTER"), nullptr);  // only the first file counts
  for (const char* name : {"GTK3_MODULES", "BROWSER", "OPENSSL_CONF"}) EXPECT_EQ(std::getenv(name), nullptr) << name;
  // The first line of a name wins; a name the environment holds is not handed on.
  EXPECT_EQ(loaded.rest, (Pairs{{"GTK3_MODULES", "./m.so"}, {"BROWSER", "./open.sh"}, {"OPENSSL_CONF", "./o.cnf"}}));
  ::unsetenv("QDOTENV_SET");
  ::unsetenv("QDOTENV_NEW");
  ::unsetenv("QDOTENV_HELD");
}

}  // namespace
}  // namespace platform::dotenv
