#include "model_error.h"

namespace checker {

std::string formatDiagnostic(const std::string& file, const Diagnostic& d) {
    std::string line = file;
    if (d.position.line != 0) line += ":" + std::to_string(d.position.line) + ":" + std::to_string(d.position.column);
    line += ": ";
    if (d.severity == Severity::Warning) line += "warning: ";
    if (d.severity == Severity::Note) line += "note: ";
    return line + d.text;
}

}  // namespace checker
