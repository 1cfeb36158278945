/*
 * Prints each summary row as a "[Summary] " event line holding its row text.
 */
#include "app/ConsoleView.h"

#include "detections/CSummaryView.h"

void CConsoleView::AppendSummaryRow(const CSummaryItem& item) {
    m_out.PrintLine("[Summary] ", SummaryRowText(item));
}
