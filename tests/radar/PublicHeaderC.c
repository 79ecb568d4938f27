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

    const int stereoMap[2] = {1, 0};
    const int stereoRoles[2] = {FalbrinRoleFront, FalbrinRoleFront};
    const short stereoFrame[2] = {0, 0};
    FalbrinRadar* layoutRadar = FalbrinRadarCreateLayout(44100.0, 1, 2, stereoMap, stereoRoles);
    FalbrinMeter* layoutMeter = FalbrinMeterCreateLayout(44100.0, 1, 2, stereoMap, stereoRoles, 2, layoutRadar);
    FalbrinMeterLayoutResult layoutFigures;
    ok = ok && layoutMeter != NULL && FALBRIN_MAX_CHANNELS == 24;
    ok = ok && FalbrinMeterPush(layoutMeter, stereoFrame, 1, 2, false, false);
    ok = ok && FalbrinMeterFinishLayout(layoutMeter, &layoutFigures) && layoutFigures.channelCount == 2;
    ok = ok && !FalbrinMeterFinish(layoutMeter, &figures);
    FalbrinMeterDestroy(layoutMeter);
    ok = ok && FalbrinRadarFinish(layoutRadar, columns, &result);
    FalbrinRadarDestroy(layoutRadar);
    return ok;
}
