"""The VELOR kernel for Jupyter."""
