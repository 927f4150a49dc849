/*
 * Sets up the windowless context's call-back client and lets the XML document load included files
 * itself.
 */
#include "uViewerContext.h"

namespace vy {

CHeadlessViewerContext::CHeadlessViewerContext(std::string inapiBase)
    : browser_(std::move(inapiBase)) {}

bool CHeadlessViewerContext::loadXmlFile(const std::string& path, XmlDocument& into) {
  return into.loadFile(path);
}

}  // namespace vy
