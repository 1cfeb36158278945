#pragma once

#include <string>

// The status page: one self-contained HTML document (no outside script, font
// or style sheet: checkpoints are often offline) that reads /status.json
// every second. Every text from outside is put in place as text, never as
// markup.
const std::string& StatusPageHtml();
