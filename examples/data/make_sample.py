#!/usr/bin/python3
"""The sample scene of the main job, made once (fixed seed):
   scene.tif.gz  4 bands (blue, green, red, near infrared) of 384 x 384 bytes,
                 UTM zone 10N at 30 m: a river with a lake, forest, a town,
                 fields of crops, bare soil and grass, seen through a slightly
                 blurring sensor with noise
   truth.tif.gz  the land cover of every pixel, 1 ... 6 (water, forest,
                 grass, bare soil, town, crops)
   train.tif.gz  training areas: blocks of one class, 1 ... 6, 0 elsewhere
Run: /usr/bin/python3 make_sample.py   (in this directory)"""
import gzip
import os
import numpy as np
from osgeo import gdal, osr

N = 384
S = N / 512.0  # the layout was drawn for 512 x 512
rng = np.random.default_rng(2024)
yy, xx = np.mgrid[0:N, 0:N].astype(np.float64)


def smooth_noise(scale, amplitude):
    """Noise with features of about scale pixels (Fourier filtered)."""
    f = np.fft.fft2(rng.standard_normal((N, N)))
    k = np.hypot(*np.meshgrid(np.fft.fftfreq(N), np.fft.fftfreq(N)))
    f *= np.exp(-(k * scale) ** 2)
    z = np.real(np.fft.ifft2(f))
    return amplitude * z / z.std()


WATER, FOREST, GRASS, SOIL, TOWN, CROPS = 1, 2, 3, 4, 5, 6
cover = np.full((N, N), GRASS, np.uint8)

# Fields: parcels of crops, bare soil and grass around seed points.
PARCELS = int(90 * S * S)
seeds = rng.uniform(0, N, (PARCELS, 2))
d = (xx[..., None] - seeds[:, 0]) ** 2 + (yy[..., None] - seeds[:, 1]) ** 2
parcel = d.argmin(2)
kind = rng.choice([CROPS, SOIL, GRASS, CROPS], PARCELS)
cover = kind[parcel].astype(np.uint8)
# Forest on the hills of the north west.
hills = smooth_noise(30 * S, 1.0) + (1 - 1.6 * (xx + yy) / N) * 2.5
cover[hills > 0.9] = FOREST
# The town on the south bank, with parks.
town = (np.hypot(xx - 330 * S, yy - 360 * S) < 95 * S + smooth_noise(20 * S, 12 * S))
parks = smooth_noise(6, 1.0) > 1.7
cover[town] = TOWN
cover[town & parks] = GRASS
# The river and a lake.
centre = S * (220 + 60 * np.sin(xx / S / 90.0) + 25 * np.sin(xx / S / 23.0 + 1.0))
river = np.abs(yy - centre) < 7 + 3 * np.sin(xx / 40.0)
lake = np.hypot((xx - 110 * S) / 1.4, yy - 400 * S) < 38 * S + smooth_noise(15 * S, 4)
cover[river | lake] = WATER

# Signatures (blue, green, red, near infrared) and their spread.
means = {WATER: (46, 38, 26, 12), FOREST: (30, 42, 29, 112), GRASS: (38, 62, 46, 142),
         SOIL: (72, 82, 98, 112), TOWN: (92, 96, 102, 94), CROPS: (34, 72, 40, 172)}
spread = {WATER: 1.5, FOREST: 4.0, GRASS: 4.0, SOIL: 5.0, TOWN: 9.0, CROPS: 4.0}
bands = np.zeros((4, N, N))
moisture = smooth_noise(25, 1.0)      # brightness varying across the land
vigour = smooth_noise(12, 1.0)        # plants greener in places
for c, m in means.items():
    where = cover == c
    for b in range(4):
        v = m[b] + spread[c] * (0.7 * moisture + (0.8 if b == 3 else -0.2) * vigour)
        bands[b][where] = v[where]
# A sensor that blurs a little, and its noise.
kernel = np.array([0.2, 0.6, 0.2])
for b in range(4):
    img = bands[b]
    img = kernel[0] * np.roll(img, 1, 0) + kernel[1] * img + kernel[2] * np.roll(img, -1, 0)
    img = kernel[0] * np.roll(img, 1, 1) + kernel[1] * img + kernel[2] * np.roll(img, -1, 1)
    bands[b] = img + rng.normal(0, 1.0, (N, N))
scene = np.clip(np.rint(bands), 0, 255).astype(np.uint8)

# Training areas: blocks of 10 x 10 that lie wholly in one class.
train = np.zeros((N, N), np.uint8)
for c in means:
    placed = 0
    for _ in range(4000):
        y, x = rng.integers(8, N - 18, 2)
        if (cover[y - 2:y + 12, x - 2:x + 12] == c).all() and not train[y - 4:y + 14, x - 4:x + 14].any():
            train[y:y + 10, x:x + 10] = c
            placed += 1
            if placed == 6:
                break

srs = osr.SpatialReference()
srs.ImportFromEPSG(32610)


def write(name, arrays):
    path = name + ".tmp"
    ds = gdal.GetDriverByName("GTiff").Create(path, N, N, len(arrays), gdal.GDT_Byte, ["INTERLEAVE=BAND"])
    ds.SetGeoTransform((500000.0, 30.0, 0.0, 4200000.0, 0.0, -30.0))
    ds.SetProjection(srs.ExportToWkt())
    for i, a in enumerate(arrays):
        ds.GetRasterBand(i + 1).WriteArray(a)
    ds = None
    with open(path, "rb") as f, gzip.GzipFile(name + ".gz", "wb", 9, mtime=0) as g:
        g.write(f.read())
    os.remove(path)


write("scene.tif", list(scene))
write("truth.tif", [cover])
write("train.tif", [train])
print("classes", np.bincount(cover.ravel())[1:], "training pixels", np.bincount(train.ravel())[1:])
