"""The Pango layout the text-line tables are made with: DejaVu Sans at 12 pixels, glyph positions
not rounded (so that they are HarfBuzz's advances)."""
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402,F401


def dejavu_layout():
    context = PangoCairo.FontMap.get_default().create_context()
    context.set_round_glyph_positions(False)
    layout = Pango.Layout.new(context)
    description = Pango.FontDescription.from_string("DejaVu Sans")
    description.set_absolute_size(12 * Pango.SCALE)
    layout.set_font_description(description)
    return layout
