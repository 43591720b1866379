"""Mossbrick content generators: quiz tables, pictures, furniture recipes and sounds."""
