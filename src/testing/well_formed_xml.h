// Whether a text is well-formed XML 1.0, as libxml2 reads it (tests only: the
// test binary alone links libxml2).
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>

namespace korvel::testing {

/// "" when `text` is well-formed XML; otherwise libxml2's first complaint.
inline std::string xml_errors(const std::string& text) {
  xmlResetLastError();
  xmlDocPtr doc =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "picture.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (doc != nullptr) {
    xmlFreeDoc(doc);
    return "";
  }
  const xmlError* e = xmlGetLastError();
  return e != nullptr && e->message != nullptr
             ? "line " + std::to_string(e->line) + ": " + e->message
             : "not well-formed";
}

}  // namespace korvel::testing
