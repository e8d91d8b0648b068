#include "Report.h"
int Report::Design(QWidget *) { return 0; }
