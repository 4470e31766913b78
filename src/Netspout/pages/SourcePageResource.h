// Resource identifiers of Netspout.ax: the property page's dialog, title, logo and controls.
#pragma once

#define IDS_PAGE_TITLE 101
#define IDD_SOURCE_PAGE 102
#define IDB_LOGO 104

#define IDC_ADDRESS 1001
#define IDC_REFRESH 1002
#define IDC_PORT 1003
#define IDC_DROPPED 1007
#define IDC_BUFFERED 1008
#define IDC_REFUSAL 1009
