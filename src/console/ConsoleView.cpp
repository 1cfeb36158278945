/*
 * Prints summary rows and link looks as tagged lines through the host's PrintLine.
 */
#include "console/ConsoleView.h"

#include "detections/CSummaryView.h"

void CConsoleView::AppendSummaryRow(const CSummaryItem& item) {
    m_out.PrintLine("[Summary] ", SummaryRowText(item));
}

void CConsoleView::ShowLinkLook(ELinkLook look) { m_out.PrintLine("[Link] ", LinkLookText(look)); }
