/*
 * Renders Markdown to HTML with cmark-gfm, adding its table and strikethrough extensions when they
 * are found.
 */
#include "platform/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>

namespace platform::markdown {

std::string to_html(std::string_view markdown) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  // CMARK_OPT_UNSAFE keeps raw HTML and links of any scheme in the output.
  int options = CMARK_OPT_DEFAULT | CMARK_OPT_UNSAFE;
  cmark_parser* parser = cmark_parser_new(options);
  cmark_llist* extensions = nullptr;
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  // The parser owns this list and rendering needs it, so the parser is freed only after the HTML
  // is made.
  extensions = cmark_parser_get_syntax_extensions(parser);
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, options, extensions);
  std::string out = html ? html : "";
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

}  // namespace platform::markdown
