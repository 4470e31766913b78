// Resource identifiers of the source filter's "Network" property page.
#pragma once

#define IDS_NETWORK_TITLE 120 // a string block of its own: 101 is in 96-111
#define IDD_NETWORK_PAGE 121

#define IDC_NET_INTERFACE 1101
#define IDC_NET_SOURCE 1102
#define IDC_NET_WATCHDOG 1103
#define IDC_NET_LAST 1104
#define IDC_NET_REJOINS 1105
#define IDC_NET_JOIN 1106
#define IDC_NET_REFRESH 1107
#define IDC_NET_LATENCY 1120
#define IDC_NET_QUEUE 1121
#define IDC_NET_PROGRAM 1108
#define IDC_NET_SENDER 1109
#define IDC_NET_FOREIGN 1110
#define IDC_NET_ARRIVALS 1122
#define IDC_NET_SESSIONS 1130
#define IDC_NET_FORMAT 1140
#define IDC_NET_CHANNELS 1141
