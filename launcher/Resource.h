// Identifiers of Selvane's resources and of the controls of its progress window.
#pragma once

#define IDD_PROGRESS 2000
#define IDD_PROGRESS_RTL 2004
#define IDB_BANNER 130
#define IDC_STATUS_TEXT 4001
#define IDC_PERCENT_TEXT 4002
#define IDC_PROGRESS_BAR 5000
