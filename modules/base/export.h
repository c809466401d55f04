/* Symbol visibility and linkage for kelvo's public interface.
 *
 * The library is built with hidden visibility; everything that belongs to the
 * public interface is marked KELVO_API. The function layer (dbm_*, base_*,
 * hash_*) is declared between KELVO_BEGIN_C and KELVO_END_C so that it keeps
 * its undecorated C names when compiled as C++. */
#ifndef KELVO_BASE_EXPORT_H
#define KELVO_BASE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define KELVO_API __attribute__((visibility("default")))
#else
#define KELVO_API
#endif

#ifdef __cplusplus
#define KELVO_BEGIN_C extern "C" {
#define KELVO_END_C }
#else
#define KELVO_BEGIN_C
#define KELVO_END_C
#endif

#endif /* KELVO_BASE_EXPORT_H */
