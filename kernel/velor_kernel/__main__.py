"""Starts the VELOR kernel: python3 -m velor_kernel -f CONNECTION_FILE."""
from ipykernel.kernelapp import IPKernelApp

from .kernel import VelorKernel

IPKernelApp.launch_instance(kernel_class=VelorKernel)
