# The laboratory's media made at build time into GLIMT_LAB_MEDIA_DIR, which the movies that use
# them search: the library's sounds, synthesised for every sound statement of the movie sources
# that takes its samples from a .pcm file (tools/labmedia/make_sounds.py); the localised label
# symbols, written from their table (make_labels.py, the ids 7550-7999); and the formula font
# with the ring glyphs (make_ring_font.py). The target glimt_lab_media makes them; a movie
# depends on the file GLIMT_LAB_MEDIA_STAMP and on that target.
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/tools/MovieWriter.cmake)

set(GLIMT_LAB_MEDIA_DIR ${PROJECT_BINARY_DIR}/generated/labmedia CACHE INTERNAL "Folder of the laboratory's generated media")
set(GLIMT_LAB_MEDIA_STAMP ${GLIMT_LAB_MEDIA_DIR}/media.stamp CACHE INTERNAL "Written once the laboratory's media are")
set(lab_timeline ${PROJECT_SOURCE_DIR}/app/timeline)
set(lab_media_tools ${PROJECT_SOURCE_DIR}/tools/labmedia)
add_custom_command(
    OUTPUT ${GLIMT_LAB_MEDIA_STAMP}
    BYPRODUCTS ${GLIMT_LAB_MEDIA_DIR}/Labels.mvs ${GLIMT_LAB_MEDIA_DIR}/AlembraFormula.ttf
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${GLIMT_MOVIE_PYTHON} ${lab_media_tools}/make_sounds.py
        --out ${GLIMT_LAB_MEDIA_DIR} ${lab_timeline}/Sounds.mvs ${lab_timeline}/Apparatus.mvs
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${GLIMT_MOVIE_PYTHON} ${lab_media_tools}/make_labels.py
        --table ${lab_timeline}/Labels.csv --first-id 7550 --last-id 7999 --out ${GLIMT_LAB_MEDIA_DIR}/Labels.mvs
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${GLIMT_MOVIE_PYTHON} ${lab_media_tools}/make_ring_font.py
        --base /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --out ${GLIMT_LAB_MEDIA_DIR}/AlembraFormula.ttf
    COMMAND ${CMAKE_COMMAND} -E touch ${GLIMT_LAB_MEDIA_STAMP}
    DEPENDS ${lab_media_tools}/make_sounds.py ${lab_media_tools}/make_labels.py ${lab_media_tools}/make_ring_font.py
        ${lab_timeline}/Sounds.mvs ${lab_timeline}/Apparatus.mvs ${lab_timeline}/Labels.csv
    COMMENT "Making the laboratory's sounds, labels and formula font"
    VERBATIM)
add_custom_target(glimt_lab_media DEPENDS ${GLIMT_LAB_MEDIA_STAMP})
