#include "markup/live.h"

namespace tavrix {

std::string_view LiveHead() {
  // The place goes into the tab's session storage before each reload, and again as the page
  // goes, so that a scroll made while the reload is under way counts: "end", or how far down the
  // reader is. Put back once the text is there unless the reader has scrolled while it came
  // (a page starts at its top), and once more at the load unless the reader has moved meanwhile. No
  // reload while the page is not shown or text is selected in it, so that the text can be copied.
  return "<script>\n"
         "(function () {\n"
         "  var key = \"tavrix2html place \" + location.pathname;\n"
         "  if (\"scrollRestoration\" in history) history.scrollRestoration = \"manual\";\n"
         "  function box() { return document.scrollingElement || document.documentElement; }\n"
         "  function save() {\n"
         "    var b = box(), end = b.scrollTop + window.innerHeight >= b.scrollHeight - 4;\n"
         "    try { sessionStorage.setItem(key, end ? \"end\" : String(b.scrollTop)); } catch (e) "
         "{}\n"
         "  }\n"
         "  function place() {\n"
         "    var p = null;\n"
         "    try { p = sessionStorage.getItem(key); } catch (e) {}\n"
         "    box().scrollTop = p === null || p === \"end\" ? box().scrollHeight : Number(p);\n"
         "  }\n"
         "  var placed = -1;\n"
         "  addEventListener(\"DOMContentLoaded\", function () {\n"
         "    if (box().scrollTop === 0) place();\n"
         "    placed = box().scrollTop;\n"
         "  });\n"
         "  addEventListener(\"load\", function () {\n"
         "    if (box().scrollTop === placed) place();\n"
         "    addEventListener(\"scroll\", save, { passive: true });\n"
         "  });\n"
         "  addEventListener(\"pagehide\", save);\n"
         "  setInterval(function () {\n"
         "    if (document.hidden || String(window.getSelection()).length > 0) return;\n"
         "    save();\n"
         "    location.reload();\n"
         "  }, 2000);\n"
         "})();\n"
         "</script>\n";
}

}  // namespace tavrix
