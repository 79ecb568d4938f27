// SPDX-License-Identifier: MIT
/* Compiled as C: the public header must stand on its own, with unmangled entry points. */
#include "tovra/FalbrinRadar.h"

#include <stddef.h>

int falbrinRadarHeaderIsC(void);

int falbrinRadarHeaderIsC(void) {
    const int map[6] = {0, 1, 2, 3, 4, 5};
    FalbrinRadar* radar = FalbrinRadarCreate(48000.0, 1, map);
    const short frame[6] = {0, 0, 0, 0, 0, 0};
    float columns[360];
    FalbrinRadarResult result;
    int ok = radar != NULL;
    ok = ok && FalbrinRadarPush(radar, frame, 1, 2, false, false);
    ok = ok && FalbrinRadarFinish(radar, columns, &result);
    FalbrinRadarPaint(NULL, columns, 0, (FalbrinPoint){0.0, 0.0}, 10.0, result.momentary, -23.0f);
    FalbrinRadarDestroy(radar);

    FalbrinMeter* meter = FalbrinMeterCreate(48000.0, 1, map, 1, NULL);
    FalbrinMeterResult figures;
    ok = ok && meter != NULL;
    ok = ok && FalbrinMeterPush(meter, frame, 1, 2, false, false);
    ok = ok && FalbrinMeterFinish(meter, &figures);
    FalbrinMeterDestroy(meter);
    return ok;
}
